#!/usr/bin/env bash
# Parameter access and folder navigation of the test device on loopback, driven with
# socat: get and set by path, refusals of read-only and attribute paths, a refused set
# leaving the model alone, a successful one reaching the value-change log, bad block
# lines, the listing of a node and the words that get no answer. The model's root carries
# descriptor members for its listing. Runs inside the sandbox.
#
#   param_access_socat.sh TESTDEVICE
set -euo pipefail
device=$1
source "$(dirname "$0")/../../../tests/system/protocol.sh"

cat > "$PROTOCOL_WORK/model.json" <<'JSON'
{"name": "testdevice", "description": "parameter access",
 "channel 1": {".type": "obj", "gain": {".type": "param", ".value": "0"}},
 "setup": {".type": "obj", "serial": {".type": "param", ".access": "ro", ".value": "s1"}}}
JSON
cd "$PROTOCOL_WORK"
export TESTDEVICE_LOG_LEVEL=3
export TESTDEVICE_VALUE_LOG="$PROTOCOL_WORK/values.log"

# The lines given, each with its line feed, on one connection; everything answered.
ask() {
    printf '%s\n' "$@" | socat -t 1 - TCP4:127.0.0.1:4300
}

protocol_start device "testdevice listening" "$device" 127.0.0.1 4300 255.0.0.0 model.json

protocol_expect "get of one parameter" '@get {"path":"/channel 1","value":{"gain":"0"}}' \
    "$(ask 'get {"path":"/channel 1/gain"}')"
protocol_expect "get of a parameter and a missing one" \
    '@get [{"path":"/channel 1","value":{"gain":"0"}},{"path":"/no","value":{"x":{"error":"Path not found."}}}]' \
    "$(ask 'get [{"path":"/channel 1/gain"},{"path":"/no/x"}]')"
protocol_expect "set of a writable parameter" '@set {"path":"/channel 1","value":{"gain":"3"}}' \
    "$(ask 'set {"path":"/channel 1/gain","value":"3"}')"
protocol_expect "the set is in the value-change log" 1 \
    "$(grep -c '^"[0-9]*","/channel 1/gain","default","3"$' values.log)"
protocol_expect "the value-change log holds one line" 1 "$(wc -l < values.log)"
protocol_expect "set of a read-only parameter" \
    '@set {"path":"/setup","value":{"serial":{"error":"Path not found."}}}' \
    "$(ask 'set {"path":"/setup/serial","value":"x"}')"
protocol_expect "the read-only parameter is unchanged" '@get {"path":"/setup","value":{"serial":"s1"}}' \
    "$(ask 'get {"path":"/setup/serial"}')"
protocol_expect "the refused set is not in the value-change log" 1 "$(wc -l < values.log)"
protocol_expect "get of an attribute path" \
    '@get {"path":"/channel 1","value":{".access":{"error":"Path not found."}}}' \
    "$(ask 'get {"path":"/channel 1/.access"}')"
protocol_expect "a text block with a bad marker" \
    '@Error {"ErrorMessage":"\"Bad parameter.\"","OriginalMessage":"TextBlock {\"Marker\":\"Middle\"}"}' \
    "$(ask 'TextBlock {"Marker":"Middle"}')"
protocol_expect "a text block too large to collect, then a get" \
    '@Error {"ErrorMessage":"\"Bad parameter.\"","OriginalMessage":"TextBlock {\"Marker\":\"Begin\",\"Size\":\"2000000\"}"}
@get {"path":"/channel 1","value":{"gain":"3"}}' \
    "$(ask 'TextBlock {"Marker":"Begin","Size":"2000000"}' 'get {"path":"/channel 1/gain"}')"
protocol_expect "ls of a missing path" '@ls {"error":"Path not found.","path":"/no/such"}' \
    "$(ask 'ls {"path":"/no/such"}')"

listing=$(ask 'ls {"path":"/"}')
protocol_expect "ls of the root starts the styled listing" '@ls {' "$(head -n 1 <<< "$listing")"
protocol_expect "ls of the root ends the styled listing" '}' "$(tail -n 1 <<< "$listing")"
protocol_expect "ls of the root indents with tabs" 1 "$(grep -c -m 1 $'^\t"' <<< "$listing")"

protocol_expect "MGet is refused, and the device serves on" \
    '@Error {"ErrorMessage":"\"Not supported.\"","OriginalMessage":"MGet {\"path\":\"/channel 1\"}"}
@get {"path":"/channel 1","value":{"gain":"3"}}' \
    "$(ask 'MGet {"path":"/channel 1"}' 'get {"path":"/channel 1/gain"}')"
protocol_expect "cd gets no answer" "" "$(ask 'cd {"path":"/"}')"

protocol_stop device 0
protocol_finish
