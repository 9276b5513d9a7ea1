#!/usr/bin/env bash
# Discovery between the installed device programs: galvesk on 127.0.0.1:4197 and tollaver
# on 127.0.0.2:4197, both discovering, find each other within 60 s (galvesk's "discovered"
# list and its console's device list name tollaver; tollaver holds a connection to
# galvesk). When tollaver stops, galvesk reads its goodbye on that connection (seen with
# strace) and closes it; a goodbye alone closes a connection; galvesk keeps serving and
# stops cleanly. Runs inside the sandbox.
set -euo pipefail
source "$(dirname "$0")/tollaver.sh"

guid=11111111222233334444555555555555
# The limited broadcasts of both devices leave through the default route.
ip route replace default dev eth0

mkdir -p "$PROTOCOL_WORK/galvesk"
pushd "$PROTOCOL_WORK/galvesk" > /dev/null
protocol_start galvesk "TQD004I Networking started" \
    env Galvesk_Syslog=no Galvesk_Broadcast=yes Galvesk_Listener=127.0.0.1:4197 Galvesk_LogLevel=debug \
    galvesk || protocol_finish
popd > /dev/null
dir=$(tollaver_workdir tollaver)
printf '%s\n' "$TOLLAVER_MODEL" > "$dir/m.json"
pushd "$dir" > /dev/null
protocol_start_detached tollaver "TarvinoxSample::Run - Tarvinox started" \
    tollaver dev1 "$guid" "$TOLLAVER_MAC" 255.0.0.0 127.0.0.1 127.0.0.2 4197 m.json || protocol_finish
popd > /dev/null
cd "$PROTOCOL_WORK"
start=$SECONDS

# ask_galvesk LINE: sends LINE to galvesk on a connection of its own and prints the replies.
ask_galvesk() {
    printf '%s\n' "$1" | timeout 10 socat -t 2 - TCP4:127.0.0.1:4197 || true
}

# discovered_guid: the GUID of the endpoint 127.0.0.2:4197 in galvesk's "discovered" list.
discovered_guid() {
    ask_galvesk 'list {"command":"discovered"}' | sed -n 's/^@list //p' |
        jq -r '.endpoints[] | select(.ip == "127.0.0.2" and .port == "4197") | .guid' 2> /dev/null | head -n 1
}

# tollaver_connections: tollaver's established connections to galvesk's listener (from
# an address the system picks: tollaver binds only its listener).
tollaver_connections() {
    ss -tnpH state established dst 127.0.0.1:4197 | grep -F "pid=${PROTOCOL_PIDS[tollaver]},"
}

found=""
while ((SECONDS < start + 60)); do
    found=$(discovered_guid)
    [[ -n "$found" ]] && break
    sleep 0.5
done
# The list gives the GUID in its dashed form.
protocol_expect "galvesk's discovered list holds tollaver at 127.0.0.2:4197" \
    "${guid:0:8}-${guid:8:4}-${guid:12:4}-${guid:16:4}-${guid:20}" "$found"

# The console's answer follows its prompt ":" on the same line.
line=$(printf '%-3s%-16s%-20s%-30s%s' 1 dev1 127.0.0.2 '    ' "$found")
protocol_input galvesk 'list devices'
protocol_poll 10 grep -qxF -- ":$line" galvesk.out
protocol_expect "galvesk's console lists tollaver" 1 "$(grep -cxF -- ":$line" galvesk.out || true)"

while ((SECONDS < start + 60)) && [[ -z "$(tollaver_connections)" ]]; do sleep 0.2; done
connection=$(tollaver_connections)
protocol_expect "tollaver holds one connection to galvesk" 1 "$(grep -c . <<< "$connection" || true)"
echo "found within $((SECONDS - start)) s"

# Galvesk's end of tollaver's connection: its descriptor in galvesk, watched with strace
# from before tollaver stops until galvesk has closed it.
galvesk_pid=${PROTOCOL_PIDS[galvesk]}
tollaver_end=$(awk 'NR == 1 { print $3 }' <<< "$connection")
fd=$(ss -tnpH state established src 127.0.0.1:4197 dst "$tollaver_end" |
    sed -n "s/.*pid=$galvesk_pid,fd=\([0-9]*\).*/\1/p" | head -n 1)
protocol_expect "galvesk's end of the connection found" yes "$([[ -n "$fd" ]] && echo yes || echo no)"
[[ -n "$fd" ]] || protocol_finish
# One file per thread (-ff): a thread's calls stay whole lines in their order.
protocol_launch strace /dev/null strace -f -ff -s 256 -e trace=recvfrom,recvmsg,readv,close -e signal=none \
    -o "$PROTOCOL_WORK/galvesk.strace" -p "$galvesk_pid"
protocol_poll 10 grep -q 'attached' strace.err
protocol_expect "strace watches galvesk" 1 "$(grep -c "Process $galvesk_pid attached" strace.err || true)"

protocol_stop tollaver 0

# goodbye_then_close: some thread of galvesk read the goodbye on that descriptor and then
# closed it.
goodbye_then_close() {
    local file
    for file in "$PROTOCOL_WORK"/galvesk.strace.*; do
        awk -v fd="$fd" '
            index($0, "(" fd ", ") == index($0, "(") && /goodbye \{\\"reason\\":\\"shutdown\\"\}/ { read = 1 }
            read && $0 ~ "^close\\(" fd "\\)" { found = 1 }
            END { exit !found }' "$file" && return 0
    done
    return 1
}
protocol_poll 10 goodbye_then_close
goodbye_then_close || grep -H -e "^[a-z]*($fd, " -e "^close($fd)" galvesk.strace.* || true
protocol_expect "galvesk read goodbye {\"reason\":\"shutdown\"} from tollaver and closed the connection" yes \
    "$(goodbye_then_close && echo yes || echo no)"
# Stopped before galvesk ends: its leak check cannot run under a tracer. strace ends by
# the signal it was sent.
protocol_stop strace 143

# The goodbye alone closes a connection: a peer that says it and keeps its end open is
# closed by galvesk.
protocol_connect peer 127.0.0.1 4197
protocol_input peer 'goodbye {"reason":"shutdown"}'
protocol_wait peer 0
protocol_expect "galvesk still answers" yes \
    "$(ask_galvesk 'getdevicestate {}' | grep -q '^@getdevicestate ' && echo yes || echo no)"
protocol_stop galvesk 0
protocol_expect "no sanitizer report" 0 \
    "$(protocol_output galvesk | grep -c -e 'ERROR: AddressSanitizer' -e 'runtime error:' -e 'ERROR: LeakSanitizer' || true)"
protocol_finish
