#!/usr/bin/env bash
# The installed brendiq running every test group without a question: no failing check,
# every group's end, and its own end within ten minutes. Runs inside the sandbox, whose
# /etc is an overlay: the host name is mapped to 127.0.1.1 there alone, for the interface
# group's exchanges.
set -euo pipefail
source "$(dirname "$0")/protocol.sh"

cd "$PROTOCOL_WORK"
protocol_map_hostname

status=0
timeout 600 brendiq all < /dev/null > run.out 2>&1 || status=$?
protocol_expect "brendiq exits with status 0" 0 "$status"
protocol_expect "every group runs" 1 "$(grep -cxF 'ALL:    All test groups will be run.' run.out)"
protocol_expect "no FAIL line" 0 "$(grep -c '^FAIL' run.out || true)"
for group in "mutex and thread" "stream sockets" "datagram sockets" MD5 SHA-1 SHA-256 SHA-224 SHA-512 SHA-384 DES AES \
    "fast pseudo-random number" "ANSI X9.31 pseudo-random number" "multiple-precision integer math" RSA Base64 X.509; do
    protocol_expect "the $group tests end" 1 "$(grep -cxF "End of $group tests" run.out)"
done
if ((PROTOCOL_FAILURES != 0)); then
    cat run.out
fi
protocol_finish
