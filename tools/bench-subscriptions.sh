#!/usr/bin/env bash
# Measures, over loopback inside the test sandbox:
# - publication fan-out on the test device: 100 subscribed connections answering every
#   "publish", one connection setting the parameter a bounded number of times; sets per
#   second and the latency from a set to each publication (p50 and p99, microseconds), the
#   context above the figures naming this project's build type;
# - hostile neighbours on the installed galvesk: for each pattern, on a galvesk of its own,
#   one peer opens a group of connections (up to 1018, as many as the transport takes
#   beside the watcher and five newcomers) and fills what each may hold or make galvesk
#   build, while one more client (the watcher) gets and sets one request at a time: the
#   holding patterns (64 polls of 1024 targets, subscriptions to every path in 64 formats,
#   256 event subscriptions of 1024-byte paths, a line of 1 MiB without its line feed,
#   16 MiB of synchronisation data sent, a synchronisation of a stored 16 MiB text received
#   without acknowledging a block, a file got in 64 KiB blocks without acknowledging one,
#   a replay of 1000 log rows never answered), lines naming a large value many times (one get, subscribe or poll of a 1 MB
#   value 1024 times; 200 gets or 20 subscribes of a 512 KiB value 100 times), a 1 MB value
#   set and published to 100 and to 1000 subscribers, 60 holders of unfinished lines
#   filling what the device lets pass through, 114 peers that never read (seven gets of a
#   512 KiB value each), a replay answered
#   row by row, and datagram gets of large values; honest peers first, then peers that never
#   read (a reader of seven 512 KiB answers at 100 kB/s beside 200, 30 subscribers of a
#   512 KiB value beside 115, default and small socket buffers), 1000 "ls" of a folder of
#   15,000 parameters from one peer and 5 from each of 8 beside another client, a preset
#   written a byte every 5 s beside its store (stored within 65 s), and a controller's 300
#   answering subscriptions beside 826 silent connections from 59 addresses (none closed). After each pattern's own step, five
#   newcomers each send a get, a set, a subscribe, a subscribeevent and a putfile. Printed:
#   the connections filled, refused, closed and holding what galvesk took, the watcher's
#   p50, p99 and worst answer time as ratios to a run without neighbours (with galvesk's
#   processor time during the worst wait), the newcomers
#   served, galvesk's growth at its peak and after, and each pattern's verdict. The exit
#   status is non-zero when a pattern breached: galvesk grew by more than the 128 MiB the
#   device may hold for its peers, the watcher waited more than 3 s or got no answer, a
#   newcomer was not answered within 5 s or was refused (beside a group that fills what the
#   device keeps, a refusal for the budget of what it asks to keep counts as an answer), the
#   pattern filled nothing, or its own step failed.
#   A pattern stops filling after HOSTILE_FILL_SECONDS (default 60); galvesk is killed once
#   it has grown by HOSTILE_CAP_MIB (default 1024). HOSTILE_ONLY runs only the patterns
#   whose name holds it.
# Builds without sanitizers first. Needs root.
#
#   tools/bench-subscriptions.sh [BENCHMARK OPTION...]
#
# HOSTILE_SECONDS (default 5) is the time of the run without neighbours and how long each
# pattern holds what it filled; BENCH_SERVER_CORES (default 1) and BENCH_CLIENT_CORES
# (default 2,3) choose the cores of galvesk and of the neighbours and the client.
set -euo pipefail
. "$(dirname "$0")/bench-common.sh"

bench_timeout=3000 bench_run \
    env BENCH_SERVER_CORES="${BENCH_SERVER_CORES:-1}" /bin/bash -c \
    '"$1" "${@:5}" && taskset -c "$3" "$2" "$4"' bench \
    "$bench_build/TarvinoxProtocol/tests/services/pelstrom_subscription_benchmark" \
    "$bench_build/TarvinoxProtocol/tests/services/pelstrom_hostile_neighbour_benchmark" \
    "${BENCH_CLIENT_CORES:-2,3}" "${HOSTILE_SECONDS:-5}" "$@"
