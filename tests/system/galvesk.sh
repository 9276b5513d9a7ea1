# Shell helpers for scripts that run installed galvesks beside each other inside the sandbox.
# Source protocol.sh first, then this file:
#
#   start_galvesk NAME ADDRESS GUID [VARIABLE=VALUE...]
#                       galvesk as NAME in a working directory of its own, listening on
#                       ADDRESS:4197, logging at debug level unless a VARIABLE says otherwise
#   discovered ADDRESS  the addresses in the "discovered" list of the galvesk on ADDRESS:4197,
#                       one a line, asked from 127.0.0.5
#   datagrams_taken     waits until the galvesks took in every datagram sent to them, as the
#                       kernel shows it (no socket bound to port 4197 holds one unread), 60 s
#                       at most; false when they did not

start_galvesk() {
    local name=$1 address=$2 guid=$3
    shift 3
    mkdir -p "$PROTOCOL_WORK/$name"
    pushd "$PROTOCOL_WORK/$name" > /dev/null
    protocol_start "$name" "TQD004I Networking started" \
        env Galvesk_Syslog=no Galvesk_Listener="$address:4197" Galvesk_LogLevel=debug Galvesk_DeviceGUID="$guid" \
        "$@" galvesk || protocol_finish
    popd > /dev/null
}

discovered() {
    printf 'list {"command":"discovered"}\n' |
        timeout 10 socat -t 2 - "TCP4:$1:4197,bind=127.0.0.5" |
        sed -n 's/^@list //p' | jq -r '.endpoints[].ip' 2> /dev/null
}

datagrams_taken() {
    local tries
    for ((tries = 0; tries < 3000; tries++)); do
        cat /proc/net/udp /proc/net/udp6 2> /dev/null |
            awk '$1 != "sl" { split($2, mine, ":"); split($5, queues, ":")
                              if (mine[2] == "1065" && queues[2] != "00000000") unread = 1 }
                 END { exit unread }' && return 0
        sleep 0.02
    done
    return 1
}
