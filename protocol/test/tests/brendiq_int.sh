#!/usr/bin/env bash
# The installed brendiq's multi-precision integer group, answered from a pipe: every check
# passes and every measurement is printed. Runs inside the sandbox.
set -euo pipefail
source "$(dirname "$0")/../../../tests/system/protocol.sh"

cd "$PROTOCOL_WORK"

# Groups: interface, digest, symmetric, pseudo-random no; integer yes; the rest no.
status=0
printf 'n\nn\nn\nn\ny\nn\nn\n' | timeout 300 brendiq > run.out 2>&1 || status=$?
protocol_expect "brendiq exits with status 0" 0 "$status"
protocol_expect "no FAIL line" 0 "$(grep -c '^FAIL' run.out || true)"
protocol_expect "every check line is OK" 227 "$(grep -c '^OK ' run.out)"
for line in "OK Int::Bits() 4 of 4" "OK Int::IsPrime() 8 of 8"; do
    protocol_expect "$line" 1 "$(grep -cxF "$line" run.out)"
done
protocol_expect "forty generated primes" 40 "$(grep -c '^OK Int::PutPrime( [0-9]* ) [1-8] of 8 ([0-9]*ms)$' run.out)"
for label in " Int::Bits() time: " " Int::MontExp() time: " " Fast Signature time: " " Fast Decryption time: "; do
    protocol_expect "measured:$label" yes "$(grep -qF -- "$label" run.out && echo yes || echo no)"
done

protocol_finish
