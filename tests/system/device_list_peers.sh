#!/usr/bin/env bash
# What peers make the installed galvesk (on 127.0.0.1:4197) list of other devices. Four
# connections, each sending 256 disco replies every 2 s naming addresses it does not hold,
# list at most 64 records each; a genuine device (a disco reply every 4 s from its own
# address) is listed within seconds all the same, in the place of one of theirs, and stays.
# Replies whose address or port is not what it claims to be (a scope or a port followed by
# a line of its own, a comma and quotes) are not served in the "discovered" listing, and the
# console's "list devices" prints a name's control characters as the log does: no line of
# its own, no terminal escape. Runs inside the sandbox, in about half a minute.
set -euo pipefail
source "$(dirname "$0")/protocol.sh"
source "$(dirname "$0")/galvesk.sh"

cd "$PROTOCOL_WORK"
start_galvesk device 127.0.0.1 11111111-2222-3333-4444-555555555555 Galvesk_LogLevel=info
listing() {
    printf 'list {"command":"discovered"}\n' | timeout 10 socat -t 2 - TCP4:127.0.0.1:4197,bind=127.0.0.5 |
        sed -n 's/^@list //p'
}
listed() { discovered 127.0.0.1 | grep -cxF "$1" || true; }

# Texts that are not what they claim to be, from one connection.
guid=77777777-0000-4000-8000-00000000000
printf '%s\n' "@disco {\"guid\":\"${guid}1\",\"ip\":\"fe80::1%\\nINJECTED line\",\"name\":\"a\"}" \
    "@disco {\"guid\":\"${guid}2\",\"ip\":\"::1%,\\\"x\\\":\\\"y\",\"name\":\"b\"}" \
    "@disco {\"guid\":\"${guid}3\",\"ip\":\"10.70.0.1\",\"port\":\"4197\\nINJECTED\",\"name\":\"c\"}" \
    "@disco {\"guid\":\"${guid}4\",\"ip\":\"10.70.0.2\",\"port\":\"4197,x\",\"name\":\"d\"}" \
    "@disco {\"guid\":\"${guid}5\",\"ip\":\"10.70.0.3\",\"port\":\"4197\",\"name\":\"e\\n@list {\\\"command\\\":\\\"discovered\\\"}\\n2  fake 1.2.3.4\\u001b[2J\"}" |
    timeout 10 socat -t 1 - TCP4:127.0.0.1:4197,bind=127.0.3.70 > /dev/null
served=$(listing)
protocol_expect "the addresses that are none are not listed" "10.70.0.1 10.70.0.2 10.70.0.3" \
    "$(jq -r '[.endpoints[].ip] | join(" ")' <<< "$served")"
protocol_expect "no port but a number is served" "- - 4197" \
    "$(jq -r '[.endpoints[] | if .port == "" then "-" else .port end] | join(" ")' <<< "$served")"
protocol_expect "nothing injected is served" 0 "$(grep -c -e INJECTED -e '%,' <<< "$served" || true)"
protocol_input device "list devices"
protocol_poll 10 eval "grep -q '^[0-9]* *e?@list' '$PROTOCOL_WORK/device.out'"
protocol_expect "the console shows the name on its row, its control characters as the log does" 1 \
    "$(grep -c '^[0-9]* *e?@list {"command":"discovered"}?2  fake 1\.2\.3\.4?\[2J' "$PROTOCOL_WORK/device.out" || true)"
protocol_expect "the console prints no line of a name's own" 0 \
    "$(grep -c -e '^@list' -e '^2  fake' "$PROTOCOL_WORK/device.out" || true)"
protocol_expect "the console prints no terminal escape" 0 "$(grep -c $'\x1b' "$PROTOCOL_WORK/device.out" || true)"

# describe FROM SECONDS LINE...: over one connection from FROM, each LINE every 2 s for
# SECONDS; what comes back is read and dropped.
describe() {
    exec perl -MIO::Socket::INET -MIO::Select -MTime::HiRes=time -e '
        my ($from, $seconds, @lines) = @ARGV;
        my $socket = IO::Socket::INET->new(LocalAddr => $from, PeerAddr => "127.0.0.1", PeerPort => 4197)
            or die "$from: $!\n";
        my $select = IO::Select->new($socket);
        my $end = time + $seconds;
        while (time < $end) {
            my $next = time + 2;
            print $socket "$_\n" for @lines;
            while ((my $left = $next - time) > 0) {
                next unless $select->can_read($left);
                last unless sysread($socket, my $bytes, 65536);
            }
        }' "$@"
}
# replies PEER: 256 disco replies naming addresses 10.PEER.x.y, each with a GUID of its own.
replies() {
    for ((n = 0; n < 256; n++)); do
        printf '@disco {"guid":"%08x-0000-4000-8000-%012x","ip":"10.%d.%d.%d","port":"4197","name":"forged"}\n' \
            "$1" "$n" "$1" $((n / 200)) $((1 + n % 200))
    done
}

# Four connections of four addresses, each describing 256 devices it does not hold.
for peer in 61 62 63 64; do
    mapfile -t lines < <(replies "$peer")
    protocol_launch "peer$peer" /dev/null bash -c "$(declare -f describe); describe 127.0.3.$peer 60 \"\$@\"" \
        describe "${lines[@]}"
done
protocol_poll 20 eval '(($(discovered 127.0.0.1 | wc -l) >= 256))'
protocol_expect "the four fill the list" 256 "$(discovered 127.0.0.1 | wc -l)"
for peer in 61 62 63 64; do
    protocol_expect "a connection lists at most 64 devices" yes \
        "$( (($(discovered 127.0.0.1 | grep -c "^10\.$peer\." || true) <= 64)) && echo yes || echo no)"
done

# The genuine device answers from its own address every 4 s.
genuine='@disco {"guid":"66666666-7777-8888-9999-aaaaaaaaaaaa","ip":"127.0.0.2","port":"4197","name":"genuine"}'
protocol_launch genuine /dev/null bash -c "for i in 1 2; do sleep 4; printf '%s\n' '$genuine' |
    socat -u - UDP4-SENDTO:127.0.0.1:4197,bind=127.0.0.2:4197,reuseaddr; done"
started=$SECONDS
protocol_poll 10 eval '(($(listed 127.0.0.2) == 1))'
echo "the genuine device was listed after $((SECONDS - started)) s"
protocol_expect "the genuine device is listed within seconds" 1 "$(listed 127.0.0.2)"
protocol_wait genuine 0
protocol_expect "the genuine device stays listed" 1 "$(listed 127.0.0.2)"
protocol_expect "the list stays full" 256 "$(discovered 127.0.0.1 | wc -l)"
for peer in 61 62 63 64; do protocol_stop "peer$peer" 143; done

protocol_stop device 0
protocol_expect "no sanitizer report" 0 \
    "$(protocol_output device | grep -c -e 'ERROR: AddressSanitizer' -e 'runtime error:' -e 'ERROR: LeakSanitizer' || true)"
protocol_finish
