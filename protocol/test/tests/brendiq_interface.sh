#!/usr/bin/env bash
# The installed brendiq's interface group, answered from a pipe: the five threads take the
# mutex in turn, and the stream and datagram exchanges on port 8081 dump their request and
# reply. Runs inside the sandbox, whose /etc is an overlay: the host name is mapped to
# 127.0.1.1 there alone (a name listed under two addresses could resolve to either).
set -euo pipefail
source "$(dirname "$0")/../../../tests/system/protocol.sh"

cd "$PROTOCOL_WORK"
protocol_map_hostname

# The interface group and its three tests; the other groups no.
status=0
printf 'y\ny\ny\ny\nn\nn\nn\nn\nn\nn\n' | timeout 60 brendiq > run.out 2>&1 || status=$?
protocol_expect "brendiq exits with status 0 within 60 s" 0 "$status"
for n in 0 1 2 3 4; do
    protocol_expect "thread $n held the mutex once" 1 "$(grep -cxF "Thread $n has FILES mutex for two seconds" run.out)"
done
protocol_expect "the request dumped (server and receiver)" 2 \
    "$(grep -cxF '0000  50 4F 53 54 20 2F 20 48 54 54 50 2F 31 2E 30 0D |POST / HTTP/1.0 |' run.out)"
protocol_expect "the reply dumped" 1 \
    "$(grep -cxF '0000  48 54 54 50 2F 31 2E 30 20 32 30 30 20 4F 4B 0D |HTTP/1.0 200 OK |' run.out)"
protocol_expect "stream test ends" 1 "$(grep -cxF 'End of stream sockets tests' run.out)"
protocol_expect "datagram test ends" 1 "$(grep -cxF 'End of datagram sockets tests' run.out)"

protocol_finish
