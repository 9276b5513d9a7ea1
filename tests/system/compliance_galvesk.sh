#!/usr/bin/env bash
# The installed brendiq's compliance tester against the installed galvesk on loopback:
# 18 passing tests in the report, the test file left in galvesk's folder, galvesk's
# descriptor fetched into the tester's folder, and galvesk still answering afterwards.
# Runs inside the sandbox.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source "$here/protocol.sh"

device=$PROTOCOL_WORK/device
tester=$PROTOCOL_WORK/tester
mkdir -p "$device/Device/CommonConfig" "$tester"
descriptor=$device/Device/CommonConfig/Descriptor.json
cp "$here/data/ComplianceDescriptor.json" "$descriptor"

cd "$device"
protocol_start galvesk "TQD004I Networking started" \
    env Galvesk_Syslog=no Galvesk_DeviceVersion=1.0 galvesk || protocol_finish

cd "$tester"
status=0
timeout 600 brendiq compliance galvesk 127.0.0.1 4197 > "$PROTOCOL_WORK/brendiq.out" 2>&1 || status=$?
protocol_expect "brendiq exits with status 0" 0 "$status"
report=$(sed -n 's/^Report file: //p' "$PROTOCOL_WORK/brendiq.out")
if [[ -z "$report" || ! -f "$report" ]]; then
    protocol_fail "no report file: $(cat "$PROTOCOL_WORK/brendiq.out")"
    protocol_finish
fi
cat "$report"

# The header ends with the device, its address and port, and an empty line; the results
# follow at once.
from_device=$(sed -n '/^Device:/,$p' "$report")
protocol_expect "the header names the device" \
    "$(printf 'Device:       galvesk\nIPv4 Address: 127.0.0.1\nTCP Port:     4197\n\nPASS')" \
    "$(head -n 5 <<< "$from_device" | sed '5s/^\(PASS\).*/\1/')"
protocol_expect "eighteen results, all passing" 18 "$(grep -c '^PASS' "$report")"
protocol_expect "no failing result" 0 "$(grep -c -e '^FAIL' -e '^ERROR' "$report" || true)"
for line in \
    "PASS get command succeeded for path: /CommonConfig param: name value: Galvesk" \
    "PASS set command succeeded for path: /CommonConfig param: name value: name-test" \
    "PASS putfile command succeeded for path: TarvinoxComplianceTest length: 32" \
    "PASS getfile command succeeded for path: TarvinoxComplianceTest" \
    "PASS publish/subscribe tests completed for path: /channel 1 param: gain value: 0.125" \
    "PASS get command succeeded for path: /commonConfig param: descriptorlocation value: Device/CommonConfig/Descriptor.json" \
    "PASS /commonconfig/name found"; do
    protocol_expect "report: $line" 1 "$(grep -cxF -- "$line" "$report")"
done
protocol_expect "the trailer" \
    "$(printf '\nTotal tests run:     18\nTotal tests passed:  18\nPassing percentage:  100%%\n\nEnd of Report')" \
    "$(tail -n 6 "$report")"
protocol_expect "the test file in galvesk's folder" TarvinoxComplianceTest \
    "$(cat "$device/TarvinoxComplianceTest" 2>/dev/null)"
protocol_expect "the fetched descriptor equals galvesk's" same \
    "$(cmp -s "$descriptor" TarvinoxComplianceTestGetFile && echo same || echo different)"
protocol_expect "galvesk still answers" yes \
    "$(printf 'getdevicestate {}\n' | timeout 10 socat -t 2 - TCP:127.0.0.1:4197 | grep -q '^@getdevicestate ' && echo yes || echo no)"

protocol_stop galvesk
protocol_finish
