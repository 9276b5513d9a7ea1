#!/usr/bin/env bash
# The line server driven with socat over loopback (IPv4 and IPv6, TCP and UDP): exact
# answers to unknown words and to get/set, silence towards datagrams with unknown words,
# and a clean stop on SIGTERM. Runs inside the sandbox.
#
#   lineserver_socat.sh LINESERVER
set -euo pipefail
server=$1
work=$(mktemp -d)
pids=()
cleanup() {
    for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
    rm -rf "$work"
}
trap cleanup EXIT

cat > "$work/model.json" <<'JSON'
{"Mix": {".type": "obj", "Gain": {".type": "param", ".value": "3"}}}
JSON

failures=0
expect() {  # expect NAME EXPECTED ACTUAL
    if [[ "$2" == "$3" ]]; then
        echo "ok: $1"
    else
        echo "FAIL: $1"
        echo "  expected: $(printf '%q' "$2")"
        echo "  actual:   $(printf '%q' "$3")"
        failures=$((failures + 1))
    fi
}

start() {  # start ADDRESS PORT
    "$server" "$1" "$2" "$work/model.json" > "$work/out.$2" 2> "$work/err.$2" &
    pids+=($!)
    for _ in $(seq 200); do
        grep -q "lineserver listening" "$work/out.$2" && return 0
        sleep 0.05
    done
    echo "the line server on $1 port $2 did not start:" >&2
    cat "$work/err.$2" >&2
    exit 1
}

start 127.0.0.1 4311
start ::1 4312

expect "unknown word over TCP" '@unrecognized {"unrecognized":"nosuch"}' \
    "$(printf 'nosuch {"a":1}\n' | socat -t 1 - TCP4:127.0.0.1:4311)"
expect "get and set over TCP" $'@set {"path":"/mix","value":{"gain":"5"}}\n@get {"path":"/Mix","value":{"Gain":"5"}}' \
    "$(printf 'set {"path":"/mix","value":{"gain":"5"}}\nget {"path":"/Mix/Gain"}\n' | socat -t 1 - TCP4:127.0.0.1:4311)"
expect "get over UDP" '@get {"path":"/mix","value":{"gain":"5"}}' \
    "$(printf 'get {"path":"/mix/gain"}' | socat -t 1 - UDP4:127.0.0.1:4311)"
expect "unknown word over UDP is not answered" '' \
    "$(printf 'nosuch {}\n' | socat -t 1 - UDP4:127.0.0.1:4311)"
expect "get over TCP on IPv6" '@get {"path":"/mix","value":{"gain":"3"}}' \
    "$(printf 'get {"path":"/mix/gain"}\n' | socat -t 1 - 'TCP6:[::1]:4312')"
expect "unknown word over UDP on IPv6 is not answered" '' \
    "$(printf 'nosuch {}\n' | socat -t 1 - 'UDP6:[::1]:4312')"

for pid in "${pids[@]}"; do
    kill -TERM "$pid"
    status=0
    wait "$pid" || status=$?
    expect "server $pid stops cleanly on SIGTERM" 0 "$status"
done
pids=()

[[ $failures -eq 0 ]] || { echo "$failures check(s) failed"; exit 1; }
echo "all checks passed"
