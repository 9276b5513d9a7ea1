#!/usr/bin/env bash
# Discovery's answers to datagrams from the installed galvesk in the proxy role, beside
# forgers, in one table: each destination (an IPv4 address, an IPv6 /64) has a budget of
# its own that forgetting it does not renew, each network (an IPv4 /24, an IPv6 /56) one
# that its addresses share, and all destinations together a ceiling of tens of answers a
# second. So an honest asker sending one request a second is answered every time beside a
# forger of any kind at any rate in its own network, and nearly every time beside a
# thousand requests a second spread over 500 addresses of two other networks, however
# slowly the loaded galvesk reads them; no forged address gets back more than a few answers
# plus about one a second, not even a victim whose requests 4,200 others push out of the
# table over and over; a burst of 2,000 requests from 200 forged addresses, each of a
# network of its own, brings back at most about three times its bytes; and the forty
# addresses of one IPv6 /64 share one budget. The dropped answers are logged a few times,
# not once per drop. Runs inside the sandbox, in about a minute and a half.
set -euo pipefail
source "$(dirname "$0")/protocol.sh"
source "$(dirname "$0")/galvesk.sh"
flood="$(cd "$(dirname "$0")" && pwd)/datagram_flood.pl"

# A destination's burst: what it may get at once before one answer a second.
burst=3

# The common configuration that getconfig answers.
for name in proxy v6; do
    mkdir -p "$PROTOCOL_WORK/$name/Device/CommonConfig"
    cp "$(dirname "$0")/data/ComplianceDescriptor.json" "$PROTOCOL_WORK/$name/Device/CommonConfig/Descriptor.json"
done
# The periodic disco, a limited broadcast, leaves through the default route.
ip route replace default dev eth0
ip -6 addr add fd00:1::1/64 dev lo nodad
for n in {1..40}; do ip -6 addr add "fd00:3::$n/128" dev lo nodad; done
ip -6 addr add fd00:4::1/128 dev lo nodad
cd "$PROTOCOL_WORK"

# start NAME: the galvesk NAME in the proxy role ("proxy" on 127.0.0.1, "v6" on fd00:1::1).
start() {
    if [[ $1 == proxy ]]; then
        start_galvesk proxy 127.0.0.1 11111111-2222-3333-4444-555555555555 Galvesk_Proxy=yes Galvesk_LogLevel=info
        # Every value the proxy answers but the GUID raised to 120 bytes, by one setconfig:
        # an answer of over a kilobyte for a request of ten bytes.
        local answer setconfig result
        answer=$(printf 'getconfig\n' |
            timeout 10 socat -t 3 - UDP4-DATAGRAM:127.0.0.1:4197,bind=127.0.1.250:4197,reuseaddr || true)
        setconfig=$(sed -n 's/^@getconfig //p' <<< "$answer" |
            jq -c --arg long "$(printf 'v%.0s' {1..120})" 'del(.guid) | map_values($long)')
        result=$(printf 'setconfig %s\n' "$setconfig" |
            timeout 10 socat -t 3 - UDP4-DATAGRAM:127.0.0.1:4197,bind=127.0.1.251:4197,reuseaddr || true)
        protocol_expect "the setconfig is taken" '@setconfig {"errno":"0"}' "$result"
        echo "one getconfig of 10 bytes brings back $(printf 'getconfig\n' |
            timeout 10 socat -t 3 - UDP4-DATAGRAM:127.0.0.1:4197,bind=127.0.1.252:4197,reuseaddr | wc -c) bytes"
    else
        start_galvesk v6 '[fd00:1::1]' 11111111-2222-3333-4444-666666666666 Galvesk_Proxy=yes Galvesk_LogLevel=info
    fi
}

addresses() { local prefix=$1 from=$2 to=$3; for ((n = from; n <= to; n++)); do printf '%s%d ' "$prefix" "$n"; done; }
# networks FROM TO: an address of each /24 127.5.FROM.0 to 127.5.TO.0.
networks() { for ((n = $1; n <= $2; n++)); do printf '127.5.%d.1 ' "$n"; done; }

# The table. Each row: what it is; the galvesk; seconds; the honest asks that may go
# unanswered (the honest askers are of 127.0.1.0/24, the forgers of other networks but in
# the first row); the most times its bytes all forged addresses together may get back ("-":
# not checked; a steady spray of many addresses gets the ceiling of answers); whether the
# forged addresses share one destination ("shared": together they get what one may);
# datagram_flood.pl's arguments.
rows=(
    "forgers from one address each, 40 and 3 getconfig and 1,000 probe a second|proxy|10|0|-|own|
     --flood '40 getconfig 127.0.1.1' --flood '3 getconfig 127.0.1.2' --flood '1000 probe\x20{} 127.0.1.3'
     --ask '127.0.1.200 getconfig' --ask '127.0.1.201 probe {}'"
    "100 getconfig a second over 50 addresses|proxy|8|1|-|own|
     --flood '100 getconfig $(addresses 127.0.2. 1 50)' --ask '127.0.1.200 getconfig'"
    "1,000 getconfig a second over 500 addresses|proxy|10|2|-|own|
     --flood '1000 getconfig $(addresses 127.0.3. 1 250)$(addresses 127.0.4. 1 250)' --ask '127.0.1.202 getconfig'"
    "250 getconfig a second over 500 addresses, each asked every two seconds as a slow reader takes them|proxy|10|1|-|own|
     --flood '250 getconfig $(addresses 127.0.3. 1 250)$(addresses 127.0.4. 1 250)' --ask '127.0.1.204 getconfig'"
    "a burst of 2,000 getconfig from 200 addresses of 200 networks in 1.5 s|proxy|1.5|1|3|own|
     --flood '1333 getconfig $(networks 1 200)' --ask '127.0.1.203 getconfig'"
    "a victim behind 4,200 fillers: 8 getconfig, 4,200 from other addresses, a 0.6 s pause|proxy|12|1|-|own|
     --cycle '127.0.1.100 8 4200 0.6 getconfig'"
    "40 getconfig a second from forty IPv6 addresses of one /64|v6|8|1|-|shared|
     --flood '40 getconfig $(addresses fd00:3:: 1 40)' --ask 'fd00:4::1 getconfig'"
)

running=""
started=$SECONDS
for row in "${rows[@]}"; do
    IFS='|' read -r description device seconds misses factor shared arguments <<< "$(tr '\n' ' ' <<< "$row")"
    if [[ $device != "$running" ]]; then
        [[ -z $running ]] || protocol_stop "$running" 0
        start "$device"
        running=$device
    fi
    to=127.0.0.1
    [[ $device == v6 ]] && to=fd00:1::1
    output=$(eval perl "$flood" --to "$to" --seconds "$seconds" "$arguments")
    # The next row meets galvesk once it took this row's datagrams in, however slowly a
    # loaded machine lets it read them.
    protocol_expect "$description: galvesk took in every datagram" yes "$(datagrams_taken && echo yes || echo no)"
    echo "$output" | awk -v what="$description" '$1 == "ask" { print what ": " $0 }'
    echo "$output" | awk -v what="$description" '$1 == "flood" { sent += $4; received += $6; answers += $8; most = $8 > most ? $8 : most }
        END { printf "%s: the forgers sent %d bytes and got %d answers of %d bytes, at most %d to one address\n",
                     what, sent, answers, received, most }'
    protocol_expect "$description: the honest askers asked" "" \
        "$(echo "$output" | awk -v s="$seconds" '$1 == "ask" && $4 < int(s) { print }')"
    protocol_expect "$description: every honest ask answered but $misses" "" \
        "$(echo "$output" | awk -v m="$misses" '$1 == "ask" && $6 < $4 - m { print }')"
    protocol_expect "$description: no honest ask answered twice" "" \
        "$(echo "$output" | awk '$1 == "ask" && $8 > 0 { print }')"
    # A forged address gets back its burst and one answer a second, of the run and of the
    # two seconds after it (a cycle may end a second late); or, in bytes, three times what
    # it sent and as many answers of the largest datagram.
    most=$(awk -v s="$seconds" -v b="$burst" 'BEGIN { print b + int(s + 0.999) + 3 }')
    if [[ $shared == shared ]]; then
        protocol_expect "$description: together the addresses got what one may" "" \
            "$(echo "$output" | awk -v most="$most" '$1 == "flood" { answers += $8 }
                END { if (answers < 1 || answers > most) print answers " answers" }')"
    else
        protocol_expect "$description: no forged address got more answers than it may" "" \
            "$(echo "$output" | awk -v most="$most" '$1 == "flood" && ($8 > most || $6 > 3 * $4 + most * 1452) { print }')"
    fi
    if [[ $factor != - ]]; then
        protocol_expect "$description: the forgers got back at most $factor times their bytes" "" \
            "$(echo "$output" | awk -v f="$factor" '$1 == "flood" { sent += $4; received += $6 }
                END { if (received > f * sent) print received " bytes for " sent }')"
    fi
done
elapsed=$((SECONDS - started))

# The dropped answers are told in a few lines, not one per drop: at most one every 10 s.
drops=$(cat proxy.out v6.out | grep -c 'TQ2400W Answers to datagrams over their budget, dropped' || true)
echo "lines on dropped answers: $drops in $elapsed s"
protocol_expect "the dropped answers are logged" yes "$( ((drops >= 1)) && echo yes || echo no)"
protocol_expect "the dropped answers are logged a few times" yes \
    "$( ((drops <= elapsed / 10 + 2)) && echo yes || echo no)"
protocol_stop "$running" 0

for name in proxy v6; do
    protocol_expect "no sanitizer report from $name" 0 \
        "$(protocol_output "$name" | grep -c -e 'ERROR: AddressSanitizer' -e 'runtime error:' -e 'ERROR: LeakSanitizer' || true)"
done
protocol_finish
