#!/usr/bin/env bash
# The main job, run inside the sandbox by tools/demo.sh: starts the configuration daemon on
# the sandbox's system bus, reads a value, changes the host name through updateConfig,
# shows the file the network sink wrote and the value read back with the daemon's log
# lines for the change, then runs the test client quibbet. Next to the daemon it starts the
# protocol device galvesk, shows its answers to two requests sent with socat, and stops it.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
. "$here/corvane.sh"

# get QUERY: the daemon's answer to get, as indented JSON.
corvane_get() {
    busctl --system --json=short call "$CORVANE_NAME" "$CORVANE_PATH" "$CORVANE_NAME" get s "$1" \
        | jq -r '.data[0]' | jq .
}

echo "== sandbox"
echo "interfaces: $(ls /sys/class/net | tr '\n' ' ')"
ip -br addr show eth0

echo "== configuration daemon"
# The device starts from its factory document.
cp /etc/json/default.json /etc/json/current.json
# -d: the log shows each step of a change.
corvane_start -d
trap corvane_stop EXIT
echo "names owned on the system bus: $(busctl --system --no-pager list --acquired --no-legend | awk '$1 !~ /^:/ {print $1}' | tr '\n' ' ')"
echo "getVersion: $(corvane_call getVersion)"

echo "== read: get of the network sink's hostname and systemDns"
corvane_get '{"network": {"data": ["hostname", "systemDns"]}}'

name=demo-camera
change="{\"network\": {\"data\": {\"hostname\": \"$name\"}}}"
echo "== change: updateConfig '$change'"
logged=$(wc -l <"$CORVANE_LOG")
status=$(corvane_call updateConfig s "$change")
change_log=$(tail -n "+$((logged + 1))" "$CORVANE_LOG")
echo "answer: $status (0: every member was applied)"
[[ $status == "i 0" ]] || { echo "demo: updateConfig failed" >&2; exit 1; }
echo "/etc/hostname, written by the network sink: $(cat /etc/hostname)"
echo "read back:"
answer=$(corvane_get '{"network": {"data": ["hostname"]}}')
echo "$answer"
[[ $(jq -r 'first(.. | objects | select(has("hostname")) | .hostname)' <<<"$answer") == "$name" ]] \
    || { echo "demo: the daemon did not read back the new host name" >&2; exit 1; }
echo "stored in /etc/json/current.json: $(jq -c '.configManager.sinks.network.data.hostname' /etc/json/current.json)"
echo "the daemon's log lines for the change:"
sed 's/^/  /' <<<"$change_log"

echo "== quibbet (the test client)"
echo "It retries until the daemon answers on the bus (one \"Attempt 0\" line per try), then"
echo "prints the daemon's CRC-32 of the stored document /etc/json/current.json:"
quibbet | sed 's/^/  /'

corvane_stop
trap - EXIT
echo "corvane stopped"

echo "== galvesk (the protocol device)"
# Its own working directory (its log, model and event files live there), the listener
# 127.0.0.1:4197, syslog off; the log goes to its standard output.
galvesk_dir=$(mktemp -d)
(cd "$galvesk_dir" && Galvesk_Syslog=no Galvesk_Listener=127.0.0.1:4197 exec galvesk </dev/null >galvesk.out 2>&1) &
galvesk_pid=$!
galvesk_stop() {
    kill -TERM "$galvesk_pid" 2>/dev/null || true
    wait "$galvesk_pid" || true
}
trap galvesk_stop EXIT
for _ in $(seq 200); do
    grep -q "TQD004I Networking started" "$galvesk_dir/galvesk.out" && break
    kill -0 "$galvesk_pid" 2>/dev/null || break
    sleep 0.1
done
grep -q "TQD004I Networking started" "$galvesk_dir/galvesk.out" \
    || { cat "$galvesk_dir/galvesk.out" >&2; echo "demo: galvesk did not start" >&2; exit 1; }
grep -E "TQD001I|TQD004I" "$galvesk_dir/galvesk.out" | sed 's/^.*\(TQD00[14]I\)/  \1/'

# ask REQUEST: the device's answer, the first line that starts with "@" (10 s at most); the
# connection is closed as soon as it came.
ask() {
    local line
    coproc ASK { socat - TCP:127.0.0.1:4197; }
    printf '%s\n' "$1" >&"${ASK[1]}"
    while IFS= read -r -t 10 line <&"${ASK[0]}"; do
        [[ $line == @* ]] && { printf '%s\n' "$line"; break; }
    done
    kill "$ASK_PID" 2>/dev/null || true
    wait "$ASK_PID" 2>/dev/null || true
}
for request in 'getdevicestate {}' 'disco {"params":["name","ip","port"]}'; do
    answer=$(ask "$request")
    echo "request: $request"
    echo "answer:  $answer"
    [[ -n $answer ]] || { echo "demo: galvesk did not answer $request" >&2; exit 1; }
done

trap - EXIT
kill -TERM "$galvesk_pid"
status=0
wait "$galvesk_pid" || status=$?
grep -E "TQD005I|TQD009I" "$galvesk_dir/galvesk.out" | sed 's/^.*\(TQD00[59]I\)/  \1/'
[[ $status == 0 ]] || { cat "$galvesk_dir/galvesk.out" >&2; echo "demo: galvesk ended with status $status" >&2; exit 1; }
rm -rf "$galvesk_dir"
echo "galvesk stopped"
