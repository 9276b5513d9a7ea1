#!/usr/bin/env bash
# Discovery's answers to datagrams from the installed galvesk in the proxy role, beside
# forgers: each destination has a budget of its own (an IPv4 address, an IPv6 /64), so an
# honest asker sending one request a second is answered every time beside a forger of any
# kind at any rate, from one address or spread over fifty, while no forged address gets
# back more than a few times what it sent plus about one answer a second. Over IPv6 the
# forty addresses of one /64 share one budget. The dropped answers are logged a few times,
# not once per drop. Runs inside the sandbox, in about 45 s.
set -euo pipefail
source "$(dirname "$0")/protocol.sh"
source "$(dirname "$0")/galvesk.sh"
flood="$(cd "$(dirname "$0")" && pwd)/datagram_flood.pl"

# The common configuration that getconfig answers.
for name in proxy v6; do
    mkdir -p "$PROTOCOL_WORK/$name/Device/CommonConfig"
    cp "$(dirname "$0")/data/ComplianceDescriptor.json" "$PROTOCOL_WORK/$name/Device/CommonConfig/Descriptor.json"
done
# The periodic disco, a limited broadcast, leaves through the default route.
ip route replace default dev eth0
cd "$PROTOCOL_WORK"
start_galvesk proxy 127.0.0.1 11111111-2222-3333-4444-555555555555 Galvesk_Proxy=yes Galvesk_LogLevel=info

# Every value the proxy answers but the GUID raised to 120 bytes, by one setconfig: an
# answer of over a kilobyte for a request of ten bytes.
answer=$(printf 'getconfig\n' |
    timeout 10 socat -t 3 - UDP4-DATAGRAM:127.0.0.1:4197,bind=127.0.1.250:4197,reuseaddr || true)
setconfig=$(sed -n 's/^@getconfig //p' <<< "$answer" |
    jq -c --arg long "$(printf 'v%.0s' {1..120})" 'del(.guid) | map_values($long)')
result=$(printf 'setconfig %s\n' "$setconfig" |
    timeout 10 socat -t 3 - UDP4-DATAGRAM:127.0.0.1:4197,bind=127.0.1.251:4197,reuseaddr || true)
protocol_expect "the setconfig is taken" '@setconfig {"errno":"0"}' "$result"

# check_run DESCRIPTION SECONDS OUTPUT: every asker of OUTPUT (datagram_flood.pl's lines) was
# answered at least once for each ask but one, and every flood address got back at most
# three times what it sent plus one answer of the largest datagram for every second of the
# run and the two after it, and eight more (the budget's burst).
check_run() {
    local description=$1 seconds=$2 output=$3
    echo "$output" | awk -v what="$description" '$1 == "ask" { print what ": " $0 }'
    echo "$output" | awk '$1 == "flood" { sent += $4; received += $6; answers += $8 }
        END { printf "'"$description"': the forgers sent %d bytes and got %d answers of %d bytes\n", sent, answers, received }'
    protocol_expect "$description: every honest ask but one answered" "" \
        "$(echo "$output" | awk '$1 == "ask" && $6 < $4 - 1 { print }')"
    protocol_expect "$description: no forged address got back more than it may" "" \
        "$(echo "$output" | awk -v allowed=$(((seconds + 2 + 8) * 1452)) \
            '$1 == "flood" && $6 > 3 * $4 + allowed { print }')"
}

# A forger of getconfig at 40 a second, one at 3 a second and one of probe at 1,000 a second,
# each from an address of its own, beside an honest asker of each kind.
output=$(perl "$flood" --to 127.0.0.1 --seconds 10 \
    --flood '40 getconfig 127.0.1.1' --flood '3 getconfig 127.0.1.2' --flood '1000 probe\x20{} 127.0.1.3' \
    --ask '127.0.1.200 getconfig' --ask '127.0.1.201 probe {}')
check_run "forgers from one address each" 10 "$output"
protocol_expect "the honest askers were asked" 2 "$(echo "$output" | awk '$1 == "ask" && $4 >= 10' | wc -l)"

# 100 getconfig requests a second spread over 50 forged addresses.
sources=$(printf '127.0.2.%d ' {1..50})
output=$(perl "$flood" --to 127.0.0.1 --seconds 8 --flood "100 getconfig $sources" --ask '127.0.1.200 getconfig')
check_run "a forger spread over 50 addresses" 8 "$output"

# The dropped answers are told in a few lines, not one per drop.
drops=$(grep -c 'TQ2400W Discovery answers over their budget, dropped' proxy.out || true)
echo "lines on dropped answers: $drops"
protocol_expect "the dropped answers are logged" yes "$( ((drops >= 1)) && echo yes || echo no)"
protocol_expect "the dropped answers are logged a few times" yes "$( ((drops <= 6)) && echo yes || echo no)"
protocol_stop proxy 0

# Over IPv6 the addresses of one /64 count as one destination: forty of them asking once
# a second each get back, together, about what one address may.
ip -6 addr add fd00:1::1/64 dev lo nodad
for n in {1..40}; do ip -6 addr add "fd00:3::$n/128" dev lo nodad; done
ip -6 addr add fd00:4::1/128 dev lo nodad
start_galvesk v6 '[fd00:1::1]' 11111111-2222-3333-4444-666666666666 Galvesk_Proxy=yes Galvesk_LogLevel=info
sources=$(printf 'fd00:3::%d ' {1..40})
output=$(perl "$flood" --to fd00:1::1 --seconds 8 --flood "40 getconfig $sources" --ask 'fd00:4::1 getconfig')
check_run "forty IPv6 addresses of one /64" 8 "$output"
together=$(echo "$output" | awk '$1 == "flood" { answers += $8 } END { print answers + 0 }')
echo "the /64 got $together answers for $(echo "$output" | awk '$1 == "flood"' | wc -l) addresses in 8 s"
protocol_expect "the /64 got about what one address may" yes \
    "$( ((together >= 1 && together <= 8 + 2 + 8 + 3)) && echo yes || echo no)"
protocol_stop v6 0

for name in proxy v6; do
    protocol_expect "no sanitizer report from $name" 0 \
        "$(protocol_output "$name" | grep -c -e 'ERROR: AddressSanitizer' -e 'runtime error:' -e 'ERROR: LeakSanitizer' || true)"
done
protocol_finish
