#!/usr/bin/env bash
# The connections the installed galvesk opens for disco replies, beside a steady stream of
# forged replies from twenty addresses naming endpoints that never answer: first endpoints
# whose connects stay under way, then endpoints that take the connection and stay silent.
# Each time a genuine device (a galvesk of another class, answering the periodic disco from
# its own address) is listed and connected to within a minute all the same. Meanwhile three
# forged hellos heard by the galvesk (a proxy) leave its device list through its periodic
# tick once a minute has passed without an answer from their addresses. Runs inside the
# sandbox, in about 90 s.
set -euo pipefail
source "$(dirname "$0")/protocol.sh"
source "$(dirname "$0")/galvesk.sh"
forger="$(cd "$(dirname "$0")" && pwd)/disco_forger.pl"

# The limited broadcasts leave through the default route.
ip route replace default dev eth0
cd "$PROTOCOL_WORK"
start_galvesk device 127.0.0.1 11111111-2222-3333-4444-555555555555 Galvesk_Proxy=yes Galvesk_LogLevel=info
device_pid=${PROTOCOL_PIDS[device]}
hellos_at=$SECONDS
for n in 1 2 3; do printf 'hello {}\n' | socat -u - "UDP4-SENDTO:127.0.0.1:4197,bind=127.0.5.$n"; done
listed() { discovered 127.0.0.1 | grep -qxF "$1"; }
protocol_poll 10 listed 127.0.5.3
protocol_expect "the forged hellos are listed" 3 "$(discovered 127.0.0.1 | grep -c '^127\.0\.5\.' || true)"

# connected ADDRESS: the device holds an established connection to ADDRESS:4197.
connected() {
    ss -tnpH state established dst "$1:4197" | grep -qF "pid=$device_pid,"
}
# forged_connections: the device's connections to the forged endpoints, under way or made.
forged_connections() {
    ss -tnpH state all '( dport >= :20000 and dport < :20008 )' | grep -cF "pid=$device_pid," || true
}

# check_reached KIND FIRST ADDRESS GUID: forged replies naming KIND endpoints from
# 127.0.FIRST.1-20, then a genuine galvesk on ADDRESS, which must be listed and connected to
# within a minute.
check_reached() {
    local kind=$1 first=$2 address=$3 guid=$4 name="genuine_$1"
    protocol_launch "forger_$kind" /dev/null perl "$forger" --to 127.0.0.1 --rate 40 --kind "$kind" --ports 8 \
        $(printf "127.0.$first.%d " {1..20})
    protocol_await "forger_$kind" ready 1 20 || true
    # The forged endpoints take the device's slots.
    sleep 5
    echo "$kind endpoints: the device holds $(forged_connections) connections to them"
    # A descriptor naming its class: galvesk connects only to devices of another class.
    mkdir -p "$PROTOCOL_WORK/$name/Device/CommonConfig"
    printf '%s\n' '{".type":"obj","configuration":{".type":"obj","device":{".type":"obj",
        "classname":{".type":"param",".access":"ro",".value":"genuine"}}}}' \
        > "$PROTOCOL_WORK/$name/Device/CommonConfig/Descriptor.json"
    start_galvesk "$name" "$address" "$guid" Galvesk_LogLevel=info
    local start=$SECONDS
    protocol_poll 60 eval "connected $address && listed $address"
    echo "$kind endpoints: the genuine device was connected to after $((SECONDS - start)) s"
    protocol_expect "beside forged $kind endpoints the genuine device is listed" yes \
        "$(listed "$address" && echo yes || echo no)"
    protocol_expect "beside forged $kind endpoints the genuine device is connected to" yes \
        "$(connected "$address" && echo yes || echo no)"
    echo "$kind endpoints: the device holds $(forged_connections) connections to them"
    protocol_stop "forger_$kind" 0
    protocol_stop "$name" 0
}
check_reached dead 3 127.0.0.2 66666666-7777-8888-9999-aaaaaaaaaaaa
check_reached silent 4 127.0.0.3 77777777-8888-9999-aaaa-bbbbbbbbbbbb

# The tick sweeps the hello-only records a minute after they came (the list is far from full:
# nothing else makes room).
protocol_poll $((hellos_at + 80 - SECONDS)) eval '! discovered 127.0.0.1 | grep -q "^127\.0\.5\."'
protocol_expect "the forged hellos left the list after a minute" 0 \
    "$(discovered 127.0.0.1 | grep -c '^127\.0\.5\.' || true)"
echo "the hellos came $((SECONDS - hellos_at)) s ago"

protocol_stop device 0
for name in device genuine_dead genuine_silent; do
    protocol_expect "no sanitizer report from $name" 0 \
        "$(protocol_output "$name" | grep -c -e 'ERROR: AddressSanitizer' -e 'runtime error:' -e 'ERROR: LeakSanitizer' || true)"
done
protocol_finish
