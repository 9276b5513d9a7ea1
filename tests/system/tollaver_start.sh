#!/usr/bin/env bash
# The installed tollaver's command line and life: the usage line for a wrong argument
# count, a model file it cannot read, an address the library refuses, a port that is no
# number or already held; the low 16 bits of a large port; serving on with its standard
# input at its end until SIGTERM, which tells an idle client goodbye before the end; the
# console line "exit" and SIGINT, which do the same. Runs inside the sandbox.
set -euo pipefail
source "$(dirname "$0")/tollaver.sh"
cd "$PROTOCOL_WORK"

banner="Tarvinox Sample Application"
usage="Usage: tollaver <name> <guid> <mac> <subnet> <gateway> <ip> <port> <file>"
started="TarvinoxSample::Run - Tarvinox started"
goodbye='goodbye {"reason":"shutdown"}'
state='@getdevicestate {"devicestate":"Running"}'

# lines_of NAME TEXT: how many whole lines of NAME's output are TEXT.
lines_of() {
    grep -cxF -- "$2" "$PROTOCOL_WORK/$1.out" || true
}

for count in 7 9; do
    args=(a b c d e f g h i)
    tollaver_run "args$count" "${args[@]:0:count}"
    protocol_expect "$count arguments: status 255" 255 "$TOLLAVER_STATUS"
    # (The log clears its console line as the program ends.)
    protocol_expect "$count arguments: the banner and the usage line" "$banner
$usage" "$(head -n 2 "args$count.out")"
done

# refused NAME DESCRIPTION IP PORT FILE LINE: tollaver with these arguments exits with 255
# before it starts, having written LINE.
refused() {
    tollaver_run "$1" dev1 "$TOLLAVER_GUID" "$TOLLAVER_MAC" 255.0.0.0 127.0.0.1 "$3" "$4" "$5"
    protocol_expect "$2: status 255" 255 "$TOLLAVER_STATUS"
    protocol_expect "$2: says why" 1 "$(grep -cF -- "$6" "$1.out" || true)"
    protocol_expect "$2: never started" 0 "$(lines_of "$1" "$started")"
}
refused nofile "a model file that cannot be read" 127.0.0.1 4464 nofile.json "can't read nofile.json"
refused badip "an address that is none" not-an-ip 4464 m.json "TQ7050E Error while adding listener"
refused badport "a port that is no number" 127.0.0.1 44x4 m.json "Invalid port 44x4"

tollaver_start device 70000
protocol_expect "the start-up lines" "TarvinoxSample::Run - Listener added
IP Address:  127.0.0.1
Subnet Mask: 255.0.0.0
Port:        4464" "$(grep -E '^(TarvinoxSample::Run - Listener|IP Address|Subnet Mask|Port:)' device.out)"
protocol_expect "listens on TCP 127.0.0.1:4464" 1 "$(ss -ltnH 'sport = :4464' | grep -c '127.0.0.1:4464')"
protocol_expect "listens on UDP 127.0.0.1:4464" 1 "$(ss -lunH 'sport = :4464' | grep -c '127.0.0.1:4464')"

refused second "a port another tollaver holds" 127.0.0.1 4464 m.json "Address already in use"

# Standard input ended at the start: still serving.
protocol_connect idle 127.0.0.1 4464
protocol_input idle 'getdevicestate {}'
protocol_await idle "$state"
protocol_stop device 0
protocol_wait idle 0
protocol_expect "SIGTERM: the idle client is told goodbye, then the stream ends" "$state
$goodbye" "$(cat idle.out)"

tollaver_start_console console
protocol_connect watcher 127.0.0.1 4464
protocol_input watcher 'getdevicestate {}'
protocol_await watcher "$state"
protocol_input console "status"
protocol_input console "exit"
protocol_wait console 0
protocol_wait watcher 0
protocol_expect "exit: the idle client is told goodbye, then the stream ends" "$state
$goodbye" "$(cat watcher.out)"

tollaver_start interrupted
kill -INT "${PROTOCOL_PIDS[interrupted]}"
protocol_wait interrupted 0
protocol_expect "SIGINT: services stopped" 1 "$(grep -c 'TQD019I Tarvinox services stopped' interrupted.out)"

protocol_finish
