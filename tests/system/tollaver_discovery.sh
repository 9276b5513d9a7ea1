#!/usr/bin/env bash
# Discovery of the installed tollaver on loopback: a disco over TCP answered at once, a
# disco datagram from 127.0.0.2 answered at its reply port, and the periodic probe and
# disco requests of a device that always discovers, seen on the discovery port within 15 s
# of the start. Runs inside the sandbox.
set -euo pipefail
source "$(dirname "$0")/tollaver.sh"
cd "$PROTOCOL_WORK"

# Everything sent to the discovery port, broadcasts included, beside the device's own
# sockets.
protocol_launch network /dev/null socat -u UDP4-RECV:4464,reuseaddr -
# The peer's reply port on 127.0.0.2.
protocol_launch peer /dev/null socat -u UDP4-RECV:5000,bind=127.0.0.2,reuseaddr -
for port in 4464 5000; do
    protocol_poll 5 protocol_bound -u "sport = :$port"
done

start=$SECONDS
tollaver_start device

protocol_connect tcp 127.0.0.1 4464
protocol_input tcp 'disco {"params":["name","guid","classname","firmwareversion","protocolversion"]}'
protocol_await tcp "@disco {\"classname\":\"sampleclass\",\"firmwareversion\":\"1.0\",\"guid\":\"$TOLLAVER_GUID\",\"name\":\"dev1\",\"protocolversion\":\"3\"}" 1 5

printf '%s\n' 'disco {"params":["name","guid"],"replyport":"5000"}' |
    socat -u - UDP4-SENDTO:127.0.0.1:4464,bind=127.0.0.2
protocol_await peer "@disco {\"guid\":\"$TOLLAVER_GUID\",\"name\":\"dev1\"}" 1 5

# seconds_left: what is left of the 15 s from the start, at least one.
seconds_left() {
    local left=$((start + 15 - SECONDS))
    echo $((left > 0 ? left : 1))
}
protocol_await network 'probe {"service":"disc.proxy"}' 1 "$(seconds_left)"
protocol_await network 'disco {"params":["protocolversion","firmwareversion","ip","port","name","mac","classname","path","subnetmask","gateway","dhcp","devicestate","guid"],"replyport":"4197"}' 1 "$(seconds_left)"

protocol_stop device 0
protocol_wait tcp 0
protocol_finish
