#!/usr/bin/env bash
# Hostile peers against an installed device program, galvesk or tollaver (the argument):
# malformed, oversized and misdirected lines over TCP and UDP, each followed by a fresh TCP
# connection that must still get the device state and the name, with the process alive.
# Runs inside the sandbox.
set -euo pipefail
source "$(dirname "$0")/tollaver.sh"

device=${1:?usage: hostile_peers.sh galvesk|tollaver}
dir=$PROTOCOL_WORK/device
mkdir -p "$dir"
# A file in the device's directory, larger than any block.
head -c 300000 /dev/zero > "$dir/big.bin"

case $device in
galvesk)
    port=4197
    name_path=/commonConfig/name
    access_path=/commonConfig/.access
    # The presets folder too: a store that escaped it would land somewhere.
    mkdir -p "$dir/Device/CommonConfig" "$dir/Device/Presets"
    cp "$(dirname "$0")/data/ComplianceDescriptor.json" "$dir/Device/CommonConfig/Descriptor.json"
    pushd "$dir" > /dev/null
    protocol_start_detached device "TQD004I Networking started" \
        env Galvesk_Syslog=no Galvesk_DeviceVersion=1.0 galvesk || protocol_finish
    popd > /dev/null
    ;;
tollaver)
    port=4464
    name_path=/configuration/device/name
    access_path=/configuration/device/.access
    tollaver_start device "$port" || protocol_finish
    ;;
*)
    echo "unknown device: $device"
    exit 2
    ;;
esac
cd "$PROTOCOL_WORK"
name=$(sed -n 's/^@disco {"name":"\(.*\)"}$/\1/p' <(
    printf 'disco {"params":["name"]}\n' | timeout 10 socat -t 2 - "TCP4:127.0.0.1:$port"))
protocol_expect "the device tells its name" yes "$([[ -n "$name" ]] && echo yes || echo no)"

connections=0
# The places a path with ".." could reach, under a name of this run's own (its working
# directory's random one), so that a write there can be seen: one that exists already would
# hide it and fails the run. A putfile of "../NAME" would land beside the device's working
# directory, a store of "../../NAME" (from its presets folder, Device/Presets) inside it.
escape_name=escape.$(basename "$PROTOCOL_WORK")
escape_paths=("$PROTOCOL_WORK/$escape_name" "$dir/$escape_name" "$(dirname "$PROTOCOL_WORK")/$escape_name"
    "/$escape_name")
for path in "${escape_paths[@]}"; do
    protocol_expect "nothing at $path before the run" no "$([[ -e "$path" ]] && echo yes || echo no)"
done

# await_start NAME PREFIX: waits (10 s at most) until a line of NAME's output starts with
# PREFIX, and prints the first such line.
await_start() {
    local deadline=$((SECONDS + 10)) line
    while ((SECONDS < deadline)); do
        line=$(awk -v prefix="$2" 'index($0, prefix) == 1 { print; exit }' "$PROTOCOL_WORK/$1.out")
        if [[ "$line" == "$2"* ]]; then
            printf '%s\n' "$line"
            return 0
        fi
        sleep 0.05
    done
    return 1
}

# still_answers AFTER: the process lives, and a new connection gets the device state and
# the unchanged name.
still_answers() {
    connections=$((connections + 1))
    local client=check$connections failures=$PROTOCOL_FAILURES
    if ! kill -0 "${PROTOCOL_PIDS[device]}" 2>/dev/null; then
        protocol_fail "$device died after $1"
        protocol_finish
    fi
    protocol_connect "$client" 127.0.0.1 "$port"
    protocol_input "$client" 'getdevicestate {}'
    protocol_input "$client" 'disco {"params":["name"]}'
    await_start "$client" '@getdevicestate {"devicestate":"' > /dev/null ||
        protocol_fail "$client received no device state"
    protocol_await "$client" "@disco {\"name\":\"$name\"}" || true
    protocol_close_input "$client"
    protocol_wait "$client" 0
    ((PROTOCOL_FAILURES != failures)) || echo "ok: $device answers after $1"
}

# send_tcp FILE: sends FILE's bytes on a connection of its own and gives the answers a
# second; whatever comes back (nothing, an error, a closed connection) is shown.
send_tcp() {
    timeout 15 socat -t 1 - "TCP4:127.0.0.1:$port" < "$1" > tcp.answer 2>&1 || true
    echo "answered: $(head -c 200 tcp.answer)"
}

# send_udp LINE: one datagram from 127.0.0.2 to the device.
send_udp() {
    printf '%s\n' "$1" | socat -u - "UDP4-SENDTO:127.0.0.1:$port,bind=127.0.0.2"
}

still_answers "the start"

# Malformed and oversized input: nothing, or an error reply, never an exit.
send_udp 'probe ["x"]'
still_answers 'UDP probe ["x"]'
printf 'reboot {"mac":[1]}\n' > line
send_tcp line
still_answers 'TCP reboot {"mac":[1]}'
{
    printf 'set {"path":"%s","value":"' "$name_path"
    head -c $((2 * 1024 * 1024)) /dev/zero | tr '\0' a
    printf '"}\n'
} > line
send_tcp line
still_answers "a 2 MB line"
{
    printf 'get {"path":'
    printf '[%.0s' $(seq 100)
    printf ']%.0s' $(seq 100)
    printf '}\n'
} > line
send_tcp line
still_answers "100 nested arrays"
printf 'get {"path":"\0"}\n\0\n' > line
send_tcp line
still_answers "a NUL byte"
# A poll in the old form names no poll: refused over TCP (by datagram it is dropped, below).
refusal='@subscribepoll {"error":"Name is required"}'
printf 'subscribepoll []\n' > line
send_tcp line
protocol_expect "a TCP subscribepoll [] is refused" yes "$(grep -qxF "$refusal" tcp.answer && echo yes || echo no)"
still_answers "TCP subscribepoll []"

# datagrams FROM LINE...: each LINE as a datagram of its own from 127.0.0.2:FROM, then a
# device state request from there; prints what came back up to the device state (10 s at
# most). The device takes one socket's datagrams in turn: whatever the lines brought back
# came before it.
datagrams() {
    perl -MIO::Socket::INET -e '
        my ($port, $from, @lines) = @ARGV;
        my $socket = IO::Socket::INET->new(Proto => "udp", LocalAddr => "127.0.0.2", LocalPort => $from,
                                           PeerAddr => "127.0.0.1", PeerPort => $port) or die "port $from: $!";
        $socket->send("$_\n") for @lines, "getdevicestate {}";
        local $SIG{ALRM} = sub { exit 0 };
        alarm 10;
        while (defined $socket->recv(my $reply, 65536)) {
            print $reply;
            last if $reply =~ /^\@getdevicestate /;
        }' "$port" "$@"
}
# before_state REPLIES: the command words of what came back before the device state, one a
# line; "no device state" when it did not come last.
before_state() {
    if [[ "$(tail -n 1 <<< "$1")" == '@getdevicestate {"devicestate":"'* ]]; then
        head -n -1 <<< "$1" | cut -d ' ' -f 1
    else
        echo "no device state"
    fi
}
# The words that keep state for their sender or stream lines need a connection: a datagram
# handle is shared by every sender, so a subscription on it would publish to whoever sends
# next and stay for good, and "sublog" would stream rows to an address any sender can forge.
# Such a datagram is dropped without an answer.
replies=$(datagrams 6003 'subscribepoll []' \
    "subscribe {\"path\":\"$name_path\"}" 'unsubscribe {}' \
    "subscribepoll {\"name\":\"p1\",\"targets\":[\"$name_path\"]}" 'poll {"name":"p1"}' \
    'unsubscribepoll {"name":"p1"}' "subscribeevent {\"path\":\"$name_path\"}" 'unsubscribeevent {}' \
    'sublog ["-1000","0"]' 'unsublog {}' 'AddAlias {"InterfaceName":"x","AliasName":"y"}' \
    'RemoveAlias {"AliasName":"get"}')
protocol_expect "no answer to a subscription, log or alias word by datagram" "" "$(before_state "$replies")"
# One sender subscribes by datagram, another sets the name by datagram: neither hears a
# publication.
protocol_expect "no answer to a datagram subscribe" "" \
    "$(before_state "$(datagrams 6004 "subscribe {\"path\":\"$name_path\"}")")"
protocol_expect "only the set answered to the next sender" @set \
    "$(before_state "$(datagrams 6005 "set {\"path\":\"$name_path\",\"value\":\"$name-2\"}")")"
printf 'set {"path":"%s","value":"%s"}\n' "$name_path" "$name" > line
send_tcp line
still_answers "subscription words by datagram"

# Discovery replies that name no usable device are ignored: no connection follows. Peers
# listen where they announce themselves and at the device's own port, so that a connection
# made would stay to be seen.
for address in 127.0.0.2 127.0.0.7; do
    for listen_port in $(printf '%s\n' 4197 "$port" | sort -u); do
        protocol_launch "peer_${address##*.}_$listen_port" /dev/null \
            socat -u "TCP4-LISTEN:$listen_port,bind=$address,reuseaddr" -
        protocol_poll 5 protocol_bound -t "src $address and sport = :$listen_port"
    done
done
send_udp '@disco {"guid":"zz","ip":"127.0.0.2","port":"x"}'
send_udp '@disco {"guid":"11111111-2222-3333-4444-555555555555","ip":"127.0.0.7","port":"x","classname":"zz"}'
sleep 2
protocol_expect "no connection to the announced peers" "" \
    "$(ss -tnH state all '( dst 127.0.0.2 or dst 127.0.0.7 )')"
still_answers "bad discovery replies"

# Over UDP a disco reply speaks only for its sender: another host can neither rewrite the
# record of 127.0.0.2 nor add one for an address of its choosing.
printf '%s\n' '@disco {"guid":"22222222-3333-4444-5555-666666666666","ip":"127.0.0.2","port":"5000"}' |
    socat -u - "UDP4-SENDTO:127.0.0.1:$port,bind=127.0.0.2"
for named in 127.0.0.2 127.0.0.9; do
    printf '@disco {"guid":"33333333-4444-5555-6666-777777777777","ip":"%s","port":"6000"}\n' "$named" |
        socat -u - "UDP4-SENDTO:127.0.0.1:$port,bind=127.0.0.3"
done
# A last genuine reply: once it is listed, the datagrams before it were taken too.
printf '%s\n' '@disco {"guid":"44444444-5555-6666-7777-888888888888","ip":"127.0.0.4","port":"5000"}' |
    socat -u - "UDP4-SENDTO:127.0.0.1:$port,bind=127.0.0.4"
# discovered_ports: "address port" of each device in the "discovered" list.
discovered_ports() {
    printf 'list {"command":"discovered"}\n' | timeout 10 socat -t 2 - "TCP4:127.0.0.1:$port" |
        sed -n 's/^@list //p' | jq -r '.endpoints[] | .ip + " " + .port' 2> /dev/null
}
last_listed() { discovered_ports | grep -q '^127\.0\.0\.4 '; }
protocol_poll 10 last_listed
protocol_expect "the records after a forged disco reply" "127.0.0.2 5000" "$(discovered_ports | grep -E '^127\.0\.0\.(2|9) ')"
still_answers "forged discovery replies"

# A datagram request is answered to its sender's address and port.
reply=$(printf 'getdevicestate {}\n' |
    timeout 10 socat -t 3 - "UDP4-DATAGRAM:127.0.0.1:$port,bind=127.0.0.2:6001" || true)
protocol_expect "a datagram request answered to its sender" yes \
    "$([[ "$reply" == '@getdevicestate {"devicestate":"'* ]] && echo yes || echo no)"
still_answers "UDP getdevicestate {}"

# A hundred disco requests from a hundred ports: the replies go to the discovery port, never
# to the asked-for port, and at most 64 wait at once.
protocol_launch discovery /dev/null socat -u UDP4-RECV:4197,bind=127.0.0.2,reuseaddr -
protocol_launch discard /dev/null socat -u UDP4-RECV:9,bind=127.0.0.2,reuseaddr -
for receiver_port in 4197 9; do
    protocol_poll 5 protocol_bound -u "src 127.0.0.2 and sport = :$receiver_port"
done
# All hundred sockets are bound before the first request goes, so that the burst is short.
perl -MIO::Socket::INET -e '
    my @sockets = map { IO::Socket::INET->new(Proto => "udp", LocalAddr => "127.0.0.2", LocalPort => 7000 + $_)
        or die "port $_: $!" } 1 .. 100;
    $_->send(qq(disco {"params":["name"],"replyport":"9"}\n), 0,
             scalar Socket::pack_sockaddr_in($ARGV[0], Socket::inet_aton("127.0.0.1"))) for @sockets;' "$port"
sleep 3
replies=$(grep -cxF "@disco {\"name\":\"$name\"}" "$PROTOCOL_WORK/discovery.out" || true)
echo "disco replies at the discovery port: $replies"
# 64 queued at most, plus the few that the pace of one every 10 ms may send out while the
# burst still arrives.
protocol_expect "some disco replies, well below one a request" yes \
    "$(((replies >= 1 && replies <= 80)) && echo yes || echo no)"
protocol_expect "no reply at the asked-for port" "" "$(protocol_output discard)"
still_answers "100 disco requests"

# Broadcast set and get: no reply, nothing changed; the broadcasts do reach the device, for
# it answers the device state asked that way.
ip route replace default dev eth0
# broadcast LINE ADDRESS: sends LINE as a broadcast to ADDRESS and prints the replies.
broadcast() {
    printf '%s\n' "$1" |
        timeout 10 socat -t 2 - "UDP4-DATAGRAM:$2:$port,bind=127.0.0.2:6002,broadcast" || true
}
for address in 255.255.255.255 127.255.255.255; do
    reply=$(broadcast 'getdevicestate {}' "$address")
    protocol_expect "a broadcast getdevicestate to $address is answered" yes \
        "$([[ "$reply" == '@getdevicestate {"devicestate":"'* ]] && echo yes || echo no)"
done
for line in 'setconfig {"name":"x"}' "get {\"path\":\"$name_path\"}"; do
    for address in 255.255.255.255 127.255.255.255; do
        protocol_expect "no reply to a broadcast $line to $address" "" "$(broadcast "$line" "$address")"
    done
done
still_answers "broadcast setconfig and get"

# An alias removed on one connection stays on the others; an unknown command is told under
# the alias of "unrecognized".
protocol_connect first 127.0.0.1 "$port"
protocol_connect second 127.0.0.1 "$port"
protocol_input first 'RemoveAlias {"AliasName":"get"}'
protocol_await first '@RemoveAlias {"AliasName":"get"}' || true
for client in first second; do
    protocol_input "$client" "get {\"path\":\"$name_path\"}"
    reply=$(await_start "$client" '@get {' || true)
    protocol_expect "get still works on $client" yes \
        "$([[ "$reply" == *"\"name\":\"$name\""* ]] && echo yes || echo no)"
done
protocol_input second 'RemoveAlias {"AliasName":"unrecognized"}'
protocol_await second '@RemoveAlias {"AliasName":"unrecognized"}' || true
protocol_input second 'foo {}'
protocol_await second '@unrecognized {"unrecognized":"foo"}' || true

# Oversized and misdirected files.
protocol_input second 'TextBlock {"Marker":"Begin","Size":"99999999999"}'
protocol_poll 10 grep -q '^@Error' second.out
protocol_expect "an oversized text block is a bad parameter" 1 \
    "$(grep '^@Error' second.out | grep -cF '"ErrorMessage":"\"Bad parameter.\""' || true)"
protocol_input second 'getfile {"State":"Begin","path":"/etc/passwd","blocksize":"1024"}'
protocol_await second '@getfile {"error":"File not found."}' || true
printf 'getfile {"State":"Begin","path":"big.bin","blocksize":"268435456"}\n' > line
send_tcp line
protocol_expect "the block size is cut to 64 KiB" 1 "$(grep '^@getfile ' tcp.answer | grep -cF '"blocksize":"65536"' || true)"
protocol_input second "putfile {\"State\":\"Begin\",\"path\":\"../$escape_name\",\"length\":\"1\",\"blocksize\":\"1\"}"
protocol_await second '@putfile {"error":"Path not found."}' || true
if [[ $device == galvesk ]]; then
    protocol_input second "exec {\"command\":\"store\",\"path\":\"../../$escape_name\"}"
    protocol_poll 10 grep -q '^@exec ' second.out
    protocol_expect "a store outside the presets is refused" 1 \
        "$(grep '^@exec ' second.out | grep -cF 'ERROR: Wrong Path name/path name empty !! ' || true)"
fi
protocol_input second "get {\"path\":\"$access_path\"}"
two_gets_answered() { (($(grep -c '^@get ' second.out || true) >= 2)); }
protocol_poll 10 two_gets_answered
protocol_expect "a metadata entry is not found" 1 "$(grep '^@get ' second.out | grep -F '.access' | grep -cF 'Path not found.' || true)"
protocol_close_input second
protocol_wait second 0
protocol_close_input first
protocol_wait first 0
still_answers "aliases and files"
for path in "${escape_paths[@]}"; do
    protocol_expect "nothing written at $path" no "$([[ -e "$path" ]] && echo yes || echo no)"
done

protocol_stop device 0
protocol_expect "no sanitizer report" 0 \
    "$(protocol_output device | grep -c -e 'ERROR: AddressSanitizer' -e 'runtime error:' -e 'ERROR: LeakSanitizer' || true)"
protocol_finish
