#!/usr/bin/env bash
# Every answer the installed galvesk (a proxy on 127.0.0.1:4197) sends to a datagram, of
# every word and from either of its sockets, within one budget in bytes. From one forged
# address of a network never answered before, 2,000 datagrams a second of each word bring
# back at most four times their bytes beside the small allowance of such networks: a device
# state, and one and a preset info naming a preset of 250 characters (words any host of the
# network may send, whose answers are counted too: a few at once, then one a second), a
# get, an ls, and forged replies, which bring back nothing. Getconfig requests of ten bytes whose answers are some
# eighty times that, in a burst from 20 networks and 20 a second over 40 networks, bring
# back the same at most. An asker of a network answered before the flood began is answered every
# time beside a forger asking once a second from each of 40 or 400 networks; a client
# whose gets and sets over UDP bring back a few times their bytes is answered every time at
# its own pace. Runs inside the sandbox, in about a minute and a half.
set -euo pipefail
source "$(dirname "$0")/protocol.sh"
source "$(dirname "$0")/galvesk.sh"
flood="$(cd "$(dirname "$0")" && pwd)/datagram_flood.pl"

# What the budget promises: four times the bytes a destination sent, and beside that the
# ceiling of the destinations of networks never answered before, 2,904 bytes at once and
# 512 a second.
factor=4
new_burst=2904
new_rate=512

mkdir -p "$PROTOCOL_WORK/proxy/Device/CommonConfig" "$PROTOCOL_WORK/proxy/Device/Presets"
cp "$(dirname "$0")/data/ComplianceDescriptor.json" "$PROTOCOL_WORK/proxy/Device/CommonConfig/Descriptor.json"
# The periodic disco, a limited broadcast, leaves through the default route.
ip route replace default dev eth0
cd "$PROTOCOL_WORK"
start_galvesk proxy 127.0.0.1 11111111-2222-3333-4444-555555555555 Galvesk_Proxy=yes Galvesk_LogLevel=info

# ask FROM TO LINE: the answer to one datagram LINE from FROM:4197 to TO:4197.
ask() {
    printf '%s\n' "$3" | timeout 10 socat -t 2 - "UDP4-DATAGRAM:$2:4197,bind=$1:4197,reuseaddr" || true
}
# over_tcp LINE: the answer to LINE on a connection.
over_tcp() {
    printf '%s\n' "$1" | timeout 10 socat -t 2 - TCP4:127.0.0.1:4197,bind=127.0.0.5 | head -n 1
}

# flood_rows: runs the rows of the table in `rows`. Each row: what it is; the address it
# goes to; seconds; the honest asks that may go unanswered; "all" when all the forgers
# together get at most four times their bytes and the ceiling of new networks, "counted"
# when besides that each forged address gets at most 3 answers at once and one a second
# (words any host of the network may send), "none" when they get nothing, "-" when that is
# not checked; datagram_flood.pl's arguments.
flood_rows() {
    local row description to seconds misses bound arguments output
    for row in "${rows[@]}"; do
        IFS='|' read -r description to seconds misses bound arguments <<< "$(tr '\n' ' ' <<< "$row")"
        output=$(eval perl "$flood" --to "$to" --seconds "$seconds" "$arguments")
        # What comes next meets galvesk once it took the row's datagrams in, however slowly a
        # loaded machine lets it read them.
        protocol_expect "$description: galvesk took in every datagram" yes "$(datagrams_taken && echo yes || echo no)"
        echo "$output" | awk -v what="$description" '$1 == "ask" { print what ": " $0 }'
        echo "$output" | awk -v what="$description" '$1 == "flood" { sent += $4; received += $6; answers += $8 }
            END { printf "%s: the forgers sent %d bytes and got %d answers of %d bytes (%.1f times)\n",
                         what, sent, answers, received, sent ? received / sent : 0 }'
        protocol_expect "$description: every honest ask answered but $misses" "" \
            "$(echo "$output" | awk -v m="$misses" '$1 == "ask" && $6 < $4 - m { print }')"
        protocol_expect "$description: no honest ask answered twice" "" \
            "$(echo "$output" | awk '$1 == "ask" && $8 > 0 { print }')"
        if [[ $bound == counted ]]; then
            protocol_expect "$description: each forger got at most 3 answers and one a second" "" \
                "$(echo "$output" | awk -v s="$seconds" '$1 == "flood" && $8 > 3 + s + 2 { print }')"
            bound=all
        fi
        case $bound in
            all)
                # Answers are counted for two seconds after the last request.
                protocol_expect "$description: the forgers got at most $factor times their bytes and the allowance" "" \
                    "$(echo "$output" | awk -v f="$factor" -v b="$new_burst" -v r="$new_rate" -v s="$seconds" \
                        '$1 == "flood" { sent += $4; received += $6 }
                         END { if (received > f * sent + b + r * (s + 2)) print received " bytes for " sent }')"
                ;;
            none)
                protocol_expect "$description: the forgers got nothing back" "" \
                    "$(echo "$output" | awk '$1 == "flood" && $6 > 0 { print }')"
                ;;
        esac
    done
}

# networks FROM TO: an address of each /24 127.5.FROM.0 to 127.5.TO.0 (256 on: 127.6).
networks() { for ((n = $1; n <= $2; n++)); do printf '127.%d.%d.1 ' $((5 + n / 256)) $((n % 256)); done; }

# A device state of a few times the bytes asked, from one forged address at 2,000 a second
# to either socket: a word any host of the network may send, counted as discovery's are.
rows=(
    "getdevicestate|127.0.0.1|3|0|counted|--flood '2000 getdevicestate\x20{} 127.0.18.1'"
    "getdevicestate to the wildcard socket|127.0.0.5|3|0|counted|--flood '2000 getdevicestate\x20{} 127.0.19.1'"
)
flood_rows

# A preset of a name of 250 characters, stored and recalled: the device state and the
# preset info name it.
preset=$(printf 'p%.0s' {1..250})
protocol_expect "the preset is stored" "@exec {\"command\":\"store\",\"path\":\"$preset\"}" \
    "$(over_tcp "store {\"path\":\"$preset\"}")"
protocol_expect "the preset is recalled" \
    "@exec {\"arguments\":\"Recall Success\",\"command\":\"recall\",\"path\":\"$preset\"}" \
    "$(over_tcp "recall {\"path\":\"$preset\"}")"
# Every value getconfig answers but the GUID raised to 130 bytes, by one setconfig; asked by
# the honest asker of 127.0.1.0/24, whose network is answered from now on.
answer=$(ask 127.0.1.200 127.0.0.1 getconfig)
setconfig=$(sed -n 's/^@getconfig //p' <<< "$answer" |
    jq -c --arg long "$(printf 'v%.0s' {1..130})" 'del(.guid) | map_values($long)')
protocol_expect "the setconfig is taken" '@setconfig {"errno":"0"}' "$(ask 127.0.1.201 127.0.0.1 "setconfig $setconfig")"
getconfig=$(ask 127.0.1.200 127.0.0.1 getconfig | wc -c)
echo "one getconfig of 10 bytes brings back $getconfig bytes"
protocol_expect "a getconfig brings back over fifty times its bytes" yes \
    "$( ((getconfig > 500)) && echo yes || echo no)"

# A client of gets and sets over UDP, each sent once the last was answered: 300 of them,
# every one answered.
client=$(perl -MIO::Socket::INET -MIO::Select -e '
    my $socket = IO::Socket::INET->new(Proto => "udp", LocalAddr => "127.0.1.202", PeerAddr => "127.0.0.1",
                                       PeerPort => 4197) or die "$!\n";
    my $select = IO::Select->new($socket);
    my ($answered, $sent, $received) = (0, 0, 0);
    for my $i (1 .. 300) {
        my $line = $i % 2 ? q(get {"path":"/channel 1/gain"}) . "\n"
                          : q(set {"path":"/channel 1/gain","value":") . ($i % 10) . qq("}\n);
        $sent += $socket->send($line);
        next unless $select->can_read(5);
        my $bytes;
        $socket->recv($bytes, 65536);
        $received += length $bytes;
        $answered++;
    }
    print "$answered $sent $received\n";')
read -r answered sent received <<< "$client"
echo "a client of 300 gets and sets over UDP: $answered answered, $received bytes for $sent"
protocol_expect "every get and set over UDP is answered" 300 "$answered"

# From one forged address each, 2,000 a second, to the listener's socket or the wildcard
# one (127.0.0.5), each of a network of its own never answered before.
rows=(
    "getdevicestate naming the long preset|127.0.0.1|3|0|counted|--flood '2000 getdevicestate\x20{} 127.0.20.1'"
    "getpresetinfo of the long preset, to the wildcard socket|127.0.0.5|3|0|counted|
     --flood '2000 getpresetinfo\x20{} 127.0.21.1'"
    "get|127.0.0.1|3|0|all|--flood '2000 get\x20{\"path\":\"/channel\x201/gain\"} 127.0.22.1'"
    "ls|127.0.0.1|3|0|all|--flood '2000 ls\x20{} 127.0.23.1'"
    "forged device state replies|127.0.0.1|3|0|none|
     --flood '2000 @getdevicestate\x20{\"devicestate\":\"x\"} 127.0.24.1'"
    "forged preset info replies, to the wildcard socket|127.0.0.5|3|0|none|
     --flood '2000 @getpresetinfo\x20{\"path\":\"x\"} 127.0.25.1'"
    "a burst of 20 getconfig from 20 networks|127.0.0.1|0.2|1|all|--flood '100 getconfig $(networks 1 20)'"
    "20 getconfig a second over 40 networks|127.0.0.1|8|0|all|--flood '20 getconfig $(networks 21 60)'"
    "an asker answered before beside getconfig once a second from each of 40 networks|127.0.0.1|8|1|all|
     --flood '40 getconfig $(networks 61 100)' --ask '127.0.1.200 getconfig'"
    "an asker answered before beside getconfig once a second from each of 400 networks|127.0.0.1|8|1|all|
     --flood '400 getconfig $(networks 101 500)' --ask '127.0.1.200 getconfig'"
)
flood_rows

protocol_stop proxy 0
protocol_expect "no sanitizer report" 0 \
    "$(protocol_output proxy | grep -c -e 'ERROR: AddressSanitizer' -e 'runtime error:' -e 'ERROR: LeakSanitizer' || true)"
protocol_finish
