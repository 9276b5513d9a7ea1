#!/usr/bin/env bash
# The test device on loopback, driven with socat and ss: it listens on TCP and UDP,
# answers an unknown word, refuses a port already taken, and stops cleanly on SIGTERM and
# on the console line "exit". Runs inside the sandbox.
#
#   testdevice_socat.sh TESTDEVICE
set -euo pipefail
device=$1
source "$(dirname "$0")/../../../tests/system/protocol.sh"

cat > "$PROTOCOL_WORK/model.json" <<'JSON'
{"Mix": {".type": "obj", "Gain": {".type": "param", ".value": "3"}}}
JSON
cd "$PROTOCOL_WORK"
export TESTDEVICE_LOG_LEVEL=3

protocol_start device "testdevice listening" "$device" 127.0.0.1 4300 255.0.0.0 model.json

protocol_expect "listens on TCP 127.0.0.1:4300" "1" "$(ss -ltnH 'sport = :4300' | grep -c '127.0.0.1:4300')"
protocol_expect "listens on UDP 127.0.0.1:4300" "1" "$(ss -lunH 'sport = :4300' | grep -c '127.0.0.1:4300')"
protocol_expect "unknown word over TCP" '@unrecognized {"unrecognized":"foo"}' \
    "$(printf 'foo {}\n' | socat -t 1 - TCP4:127.0.0.1:4300)"

# A second device cannot take the port: InitDriver fails, logged at the error level.
status=0
TESTDEVICE_LOG_LEVEL=1 "$device" 127.0.0.1 4300 255.0.0.0 model.json \
    > "$PROTOCOL_WORK/second.out" 2> "$PROTOCOL_WORK/second.err" < /dev/null || status=$?
protocol_expect "a second device on the port exits with status 1" 1 "$status"
protocol_expect "the second device logged the failure" 1 "$(grep -c 'Address already in use' "$PROTOCOL_WORK/second.out")"
protocol_expect "the second device says why it ends" "testdevice: InitDriver failed" "$(cat "$PROTOCOL_WORK/second.err")"

protocol_stop device 0
protocol_expect "SIGTERM: services stopped" 1 "$(protocol_output device | grep -c 'TQD019I Tarvinox services stopped')"

protocol_start console "testdevice listening" "$device" 127.0.0.1 4300 255.0.0.0 model.json
protocol_input console "nosuch"
protocol_input console "exit"
protocol_wait console 0
protocol_expect "exit: services stopped" 1 "$(protocol_output console | grep -c 'TQD019I Tarvinox services stopped')"
protocol_expect "the console answers an unknown line" 1 "$(protocol_output console | grep -c 'unknown command: nosuch')"

protocol_finish
