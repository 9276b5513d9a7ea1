#!/usr/bin/env bash
# The installed brendiq's asymmetric and encoding groups, answered from a pipe: the RSA,
# Base64 and X.509 tests pass, and the key and certificate files they leave are private
# where they hold a key and read back by openssl. Runs inside the sandbox.
set -euo pipefail
source "$(dirname "$0")/../../../tests/system/protocol.sh"

cd "$PROTOCOL_WORK"

# Groups: interface, digest, symmetric, pseudo-random, integer no; asymmetric yes, RSA yes
# and its pass phrase; encoding yes, Base64 and X.509 yes.
status=0
printf 'n\nn\nn\nn\nn\ny\ny\nsecretpw1\ny\ny\ny\n' | timeout 120 brendiq > run.out 2>&1 || status=$?
protocol_expect "brendiq exits with status 0" 0 "$status"
for pass in 1 2 3 4; do
    protocol_expect "Base64 pass $pass" 1 "$(grep -c "^OK Base64Encode() and Base64Decode() $pass of 4\$" run.out)"
done
for line in "OK RSA::Create() 1 of 1" "OK RSA::Encrypt and RSA::Decrypt()" "OK RSA::Sign and RSA::Verify()" \
    "OK   Encrypted private key created" "OK   X.509v3 certificate created"; do
    protocol_expect "$line" 1 "$(grep -cxF "$line" run.out)"
done
protocol_expect "no FAIL line" 0 "$(grep -c '^FAIL' run.out || true)"

for file in test.prv test.p8 test.pem; do
    protocol_expect "$file has mode 0600" 600 "$(stat -c %a "$file")"
done
protocol_expect "test.p8 opens with the built-in pass phrase" 0 \
    "$(openssl pkey -in test.p8 -passin pass:quelbrin -noout > /dev/null 2>&1; echo $?)"
protocol_expect "test.pem opens with the run's pass phrase" 0 \
    "$(openssl pkey -in test.pem -passin pass:secretpw1 -noout > /dev/null 2>&1; echo $?)"
protocol_expect "the certificate's validity" $'notBefore=Jan  1 00:00:00 2018 GMT\nnotAfter=Jan  1 00:00:00 2022 GMT' \
    "$(openssl x509 -inform DER -in test.cer -noout -dates)"
protocol_expect "the certificate's subject is its issuer" \
    "$(openssl x509 -inform DER -in test.cer -noout -issuer | sed 's/^issuer=//')" \
    "$(openssl x509 -inform DER -in test.cer -noout -subject | sed 's/^subject=//')"

# A pass phrase of 7 characters is asked for again; input that ends at the prompt skips
# the export instead of asking for ever.
rm -f test.pem
status=0
printf 'n\nn\nn\nn\nn\ny\ny\nshort77\n' | timeout 120 brendiq > short.out 2>&1 || status=$?
protocol_expect "brendiq exits with status 0 when input ends at the prompt" 0 "$status"
protocol_expect "the length rule is shown twice" 2 \
    "$(grep -c '^Password must be between 8 and 32 characters in length.$' short.out)"
protocol_expect "the export is skipped" 1 "$(grep -cxF 'No password entered: encrypted key not exported' short.out)"
protocol_expect "no test.pem" no "$([[ -e test.pem ]] && echo yes || echo no)"

protocol_finish
