#!/usr/bin/env bash
# Forged datagrams against the installed galvesk in the proxy role on 127.0.0.1:4197, as a
# sender on the device's network could send them. Once a setconfig has made the answer over
# 50 times the request, a burst of 2,000 getconfig requests from one source brings back at
# most twice what it sent; one from 200 forged sources to the wildcard socket brings none of
# them more than a few times what it sent plus about one answer a second, and all of them
# together at most the device's ceiling of answers; a single request is still answered. Hellos from 400 forged sources fill the
# device list; a genuine device (a galvesk on 127.0.0.2, which answers the proxy's periodic
# disco) is listed within about a minute all the same, and again after a forged bye from its
# address and a forged hello took its place. Runs inside the sandbox, in about 75 s.
set -euo pipefail
source "$(dirname "$0")/protocol.sh"
source "$(dirname "$0")/galvesk.sh"

# A descriptor with the common configuration that getconfig answers.
mkdir -p "$PROTOCOL_WORK/proxy/Device/CommonConfig"
cp "$(dirname "$0")/data/ComplianceDescriptor.json" "$PROTOCOL_WORK/proxy/Device/CommonConfig/Descriptor.json"
# The proxy's periodic disco, a limited broadcast, leaves through the default route.
ip route replace default dev eth0
cd "$PROTOCOL_WORK"
start_galvesk proxy 127.0.0.1 11111111-2222-3333-4444-555555555555 Galvesk_Proxy=yes Galvesk_LogLevel=info

# burst FIRST SOURCES COUNT TO LINE: LINE sent COUNT times to TO:4197 within about two
# seconds, in turn from SOURCES forged addresses 127.0.1.FIRST on (each bound on the
# discovery port, where the answers come); the answers are taken until three seconds pass
# without one. Prints "sent-bytes received-bytes answers most-received-bytes", the last
# what the source that got the most got back.
burst() {
    perl -MIO::Socket::INET -MIO::Select -MTime::HiRes=sleep -e '
        my ($first, $sources, $count, $to, $line) = @ARGV;
        my @sockets = map { IO::Socket::INET->new(Proto => "udp", LocalAddr => "127.0.1.$_", LocalPort => 4197,
                                                  ReuseAddr => 1) or die "127.0.1.$_: $!\n" }
            $first .. $first + $sources - 1;
        my $select = IO::Select->new(@sockets);
        my $address = Socket::pack_sockaddr_in(4197, Socket::inet_aton($to));
        my ($sent, $received, $answers, %by) = (0, 0, 0);
        my $take = sub {
            while (my @ready = $select->can_read($_[0])) {
                for my $socket (@ready) {
                    my $bytes;
                    $socket->recv($bytes, 65536);
                    $received += length $bytes;
                    $by{$socket} += length $bytes;
                    $answers++;
                }
            }
        };
        for my $i (0 .. $count - 1) {
            $sent += $sockets[$i % @sockets]->send("$line\n", 0, $address);
            $take->(0);
            sleep 0.001;
        }
        $take->(3);
        my ($most) = sort { $b <=> $a } values %by;
        print "$sent $received $answers ", $most // 0, "\n";' "$@"
}

# ask_config: the proxy's answer to one getconfig from 127.0.1.1.
ask_config() {
    printf 'getconfig\n' |
        timeout 10 socat -t 3 - UDP4-DATAGRAM:127.0.0.1:4197,bind=127.0.1.1:4197,reuseaddr || true
}
answer=$(ask_config)
echo "one getconfig: $answer"
protocol_expect "a getconfig is answered with values" yes "$([[ "$answer" == '@getconfig {"'* ]] && echo yes || echo no)"
# Every value it answers but the GUID raised to 120 bytes, by one setconfig.
long=$(printf 'v%.0s' {1..120})
setconfig=$(sed -n 's/^@getconfig //p' <<< "$answer" |
    jq -c --arg long "$long" 'del(.guid) | map_values($long)')
result=$(printf 'setconfig %s\n' "$setconfig" |
    timeout 10 socat -t 3 - UDP4-DATAGRAM:127.0.0.1:4197,bind=127.0.0.3:4197,reuseaddr || true)
protocol_expect "the setconfig is taken" '@setconfig {"errno":"0"}' "$result"
sleep 1
large=$(ask_config | wc -c)
echo "one getconfig of 10 bytes brings back $large bytes"
protocol_expect "the answer is over 50 times the request" yes "$( ((large > 500)) && echo yes || echo no)"

# check_burst DESCRIPTION FIRST SOURCES TO: a burst of 2,000 getconfig requests. Each source
# gets back at most twice what it sent, or, when that is less, one answer of the largest
# datagram for each second of the burst and the three more of a destination's budget; all
# of them together at most the ceiling of answers of the device (20 at once, 20 a second).
# Leaves sent, received, answers and most set.
check_burst() {
    sleep 2
    local start=$SECONDS
    read -r sent received answers most < <(burst "$2" "$3" 2000 "$4" getconfig)
    local seconds=$((SECONDS - start + 1)) each=$((sent / $3))
    echo "$1: $sent bytes sent, $answers answers of $received bytes in $seconds s, at most $most to one source"
    protocol_expect "$1 brings no source back more than it may" yes \
        "$( ((most <= 2 * each || most <= (seconds + 3) * 1452)) && echo yes || echo no)"
    protocol_expect "$1 brings back at most the ceiling" yes \
        "$( ((answers <= 20 + 20 * seconds)) && echo yes || echo no)"
    protocol_expect "$1 is answered" yes "$( ((answers >= 1)) && echo yes || echo no)"
}
check_burst "a burst from one source" 1 1 127.0.0.1
protocol_expect "a burst from one source brings back at most twice what it sent" yes \
    "$( ((received <= 2 * sent)) && echo yes || echo no)"
check_burst "a burst from 200 sources to the wildcard socket" 1 200 127.0.0.5
sleep 2
protocol_expect "a getconfig after the bursts is answered" "$large" "$(ask_config | wc -c)"
protocol_expect "the dropped answers are logged" yes \
    "$(grep -q 'TQ2400W Answers to datagrams over their budget, dropped' "$PROTOCOL_WORK/proxy.out" && echo yes || echo no)"

# hellos FIRST COUNT: a hello from each of COUNT forged sources 127.0.N.M, N from FIRST on;
# nothing answers at those addresses.
hellos() {
    perl -MIO::Socket::INET -e '
        my ($first, $count) = @ARGV;
        for my $i (0 .. $count - 1) {
            my $from = sprintf "127.0.%d.%d", $first + int($i / 200), 1 + $i % 200;
            my $socket = IO::Socket::INET->new(Proto => "udp", LocalAddr => $from) or die "$from: $!\n";
            $socket->send("hello {}\n", 0, Socket::pack_sockaddr_in(4197, Socket::inet_aton("127.0.0.1")));
        }' "$@"
}
listed() { discovered 127.0.0.1 | grep -qxF "$1"; }
count_listed() { discovered 127.0.0.1 | wc -l; }
full() { (($(count_listed) == 256)); }
hellos 2 400
protocol_poll 10 full
protocol_expect "the forged hellos fill the list" 256 "$(count_listed)"

# A genuine device arrives: it answers the proxy's disco, every 20 s.
start_galvesk genuine 127.0.0.2 66666666-7777-8888-9999-aaaaaaaaaaaa
protocol_poll 60 listed 127.0.0.2
protocol_expect "the genuine device is listed after the forged hellos" yes \
    "$(listed 127.0.0.2 && echo yes || echo no)"

# A forged bye from its address takes it off the list, a forged hello takes its place.
printf 'bye {}\n' | socat -u - UDP4-SENDTO:127.0.0.1:4197,bind=127.0.0.2
hellos 4 1
protocol_poll 5 eval '! listed 127.0.0.2'
protocol_expect "a forged bye takes it off the list" no "$(listed 127.0.0.2 && echo yes || echo no)"
protocol_poll 60 listed 127.0.0.2
protocol_expect "the genuine device is listed again" yes "$(listed 127.0.0.2 && echo yes || echo no)"

protocol_stop genuine 0
protocol_stop proxy 0
for name in proxy genuine; do
    protocol_expect "no sanitizer report from $name" 0 \
        "$(protocol_output "$name" | grep -c -e 'ERROR: AddressSanitizer' -e 'runtime error:' -e 'ERROR: LeakSanitizer' || true)"
done
protocol_finish
