#!/usr/bin/env bash
# Service-level discovery between two installed galvesks on real sockets: a proxy on
# 127.0.0.1:4197 (Galvesk_Proxy=yes) and a client on 127.0.0.2:4197. Each hears its own
# broadcasts. The lone proxy becomes active after 30 s without another proxy, says so in a
# hello carrying "proxy", and never lists itself; the client finds the proxy, and keeps it
# because the proxy answers its probe for services; connections are logged with the peer's
# address and port. Then "proxy yes" on the client's console makes it a proxy at once. Runs inside the sandbox, in about 50 s: the proxy's
# wait is fixed.
set -euo pipefail
source "$(dirname "$0")/protocol.sh"
source "$(dirname "$0")/galvesk.sh"

# The limited broadcasts leave through the default route.
ip route replace default dev eth0
cd "$PROTOCOL_WORK"

# What goes to the discovery port by broadcast, as every device on the link hears it.
protocol_launch wire /dev/null socat -u UDP4-RECV:4197,reuseaddr -
protocol_poll 5 protocol_bound -u "sport = :4197"

start_galvesk proxy 127.0.0.1 11111111-2222-3333-4444-555555555555 Galvesk_Proxy=yes
start_galvesk client 127.0.0.2 66666666-7777-8888-9999-aaaaaaaaaaaa

# logged NAME TEXT: NAME's output holds TEXT.
logged() {
    grep -qF -- "$2" "$PROTOCOL_WORK/$1.out"
}
# expect_logged NAME TEXT [SECONDS]: waits (10 s by default) until NAME has logged TEXT.
expect_logged() {
    protocol_poll "${3:-10}" logged "$1" "$2"
    protocol_expect "$1 logged $2" yes "$(logged "$1" "$2" && echo yes || echo no)"
}

# The proxy probes for another proxy on its first tick, 5 s after the start, and becomes
# active on the first tick more than 30 s later; the hello follows on the next tick.
expect_logged proxy "TQ2200I Proxy wants to be active. Last hello send-time reset." 45
protocol_await wire 'hello {"proxy":"true"}' 1 10 || true

# The proxy's "discovered" list, asked from 127.0.0.5:6100: its addresses.
listed=$(printf 'list {"command":"discovered"}\n' |
    timeout 10 socat -t 2 - TCP4:127.0.0.1:4197,bind=127.0.0.5:6100 |
    sed -n 's/^@list //p' | jq -r '.endpoints[].ip' 2> /dev/null | sort -u)
echo "the proxy lists: $(tr '\n' ' ' <<< "$listed")"
protocol_expect "the proxy lists the client" yes "$(grep -qxF 127.0.0.2 <<< "$listed" && echo yes || echo no)"
protocol_expect "the proxy does not list itself" no "$(grep -qxF 127.0.0.1 <<< "$listed" && echo yes || echo no)"
# The connection's log lines name the peer.
expect_logged proxy "TQ7345I TCP socket connection to (127.0.0.5:6100)" 1
expect_logged proxy "TQ7346I TCP socket connection closed to (127.0.0.5:6100)"

# The client took the proxy's answer to its probe for a proxy, then probed the proxy for
# services; the proxy's answer ended that wait, so the proxy was never forgotten.
for text in "TQ2400I Have-proxy set to true" "TQ2200I Probing the proxy for services" \
    "TQ2400I No longer waiting for proxy services reply"; do
    expect_logged client "$text" 1
done
protocol_expect "the client never forgot the proxy" no \
    "$(logged client "TQ2200I Client no longer waiting for proxy service response" && echo yes || echo no)"

# The proxy setting changed on the console reaches discovery at once: on its next tick the
# client, now a proxy that heard of another one, says a plain hello, which the proxy hears.
protocol_input client 'proxy yes'
expect_logged client "TQD030I proxy set to (yes)"
expect_logged client "TQ2200I Proxy wants to send hello"
protocol_await wire 'hello {}' 1 10 || true
expect_logged proxy "TQD200I received HELLO request"

protocol_stop client 0
protocol_stop proxy 0
for name in proxy client; do
    protocol_expect "no sanitizer report from $name" 0 \
        "$(protocol_output "$name" | grep -c -e 'ERROR: AddressSanitizer' -e 'runtime error:' -e 'ERROR: LeakSanitizer' || true)"
done
protocol_finish
