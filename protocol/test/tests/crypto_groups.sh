#!/usr/bin/env bash
# The installed brendiq's digest, symmetric cipher and pseudo-random groups, each chosen
# through the menus on standard input. Runs inside the sandbox.
set -euo pipefail
source "$(dirname "$0")/../../../tests/system/protocol.sh"
cd "$PROTOCOL_WORK"

# run NAME ANSWERS: brendiq with ANSWERS (printf's format) on its standard input; checks its
# exit status and keeps its output as NAME.out.
run() {
    local status=0
    printf "$2" | timeout 120 brendiq > "$1.out" 2> "$1.err" || status=$?
    protocol_expect "$1: brendiq ends with status 0" 0 "$status"
}

# numbered PREFIX N: the lines "OK" PREFIX " k of N" for k from 1 to N.
numbered() {
    local k
    for ((k = 1; k <= $2; k++)); do echo "OK$1 $k of $2"; done
}

results() {
    grep -E '^(OK|FAIL)' "$1.out" || true
}

# Digest group: MD5, SHA1, SHA256, SHA224, SHA512 and SHA384.
run digests 'n\ny\ny\ny\ny\ny\ny\ny\nn\nn\nn\nn\nn\n'
expected=$(numbered " MD5::HashBuf()" 7
           for word in SHA1 SHA256 SHA224 SHA512 SHA384; do numbered " $word::HashBuf()" 6; done)
protocol_expect "digests: every message passes, in test order" "$expected" "$(results digests)"

# Symmetric group: DES (eight groups and the varying keys) and AES.
run ciphers 'n\nn\ny\ny\ny\nn\nn\nn\nn\n'
expected=$(for group in DES-ECB DES-CBC DES-CFB DES-OFB DES-EDE-ECB DES-EDE-CBC DES-EDE-CFB DES-EDE-OFB; do
               for ((k = 1; k <= 20; k++)); do
                   echo "OK $group Encrypt() $k of 20"
                   echo "OK $group Decrypt() $k of 20"
               done
               if [[ $group == DES-EDE-ECB ]]; then
                   for ((k = 1; k <= 6; k++)); do echo "OK DES-EDE-ECB Encrypt()"; echo "OK DES-EDE-ECB Decrypt()"; done
               fi
           done
           for group in AES128ECB:5 AES192ECB:4 AES256ECB:4 AES128CBC:4 AES192CBC:4 AES256CBC:4; do
               for ((k = 1; k <= ${group#*:}; k++)); do
                   echo "OK ${group%:*}::Encrypt() $k of ${group#*:}"
                   echo "OK ${group%:*}::Decrypt() $k of ${group#*:}"
               done
           done)
protocol_expect "ciphers: every item passes, in test order" "$expected" "$(results ciphers)"

# Pseudo-random group. A sound generator fails the FIPS 140-2 bounds in about one sample in
# 250, so a run of three may have one such sample; the known answer must pass every time.
passed=0
for attempt in 1 2 3; do
    run "random$attempt" 'n\nn\nn\ny\ny\ny\nn\nn\nn\n'
    out="random$attempt.out"
    protocol_expect "random $attempt: the X9.31 known answer passes" "OK ANSI X9.31 1 of 1" "$(results "random$attempt")"
    protocol_expect "random $attempt: no series step" 0 "$(grep -c 'Measuring length of random series' "$out" || true)"
    protocol_expect "random $attempt: six runs lines" 6 "$(grep -cE '^( [1-5]|>5) ones? += ' "$out" || true)"
    if grep -q '^ This is within the FIPS 140-2 acceptable range of 9,725 to 10,275$' "$out" &&
        grep -q '^ This is within the FIPS 140-2 acceptable range of 2.16 to 46.17$' "$out" &&
        [[ $(grep -E '^( [1-5]|>5) ones? += ' "$out" | grep -cE ' OK +[1-5>]+ zeros? += +[0-9]+ +OK$') == 6 ]]; then
        passed=1
        break
    fi
done
protocol_expect "random: a sample within the monobit and poker bounds whose six runs lines end in OK" 1 "$passed"

protocol_finish
