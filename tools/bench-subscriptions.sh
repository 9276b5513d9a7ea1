#!/usr/bin/env bash
# Measures, over loopback inside the test sandbox:
# - publication fan-out on the test device: 100 subscribed connections answering every
#   "publish", one connection setting the parameter a bounded number of times; sets per
#   second and the latency from a set to each publication (p50 and p99, microseconds), the
#   context above the figures naming this project's build type;
# - a hostile neighbour on the installed galvesk: while one connection sends each growth
#   pattern (new polls of 49,500 targets, new format strings, disco replies with new
#   uuids, 750 KB synchronisation blocks, subscriptions to 500 kB event paths) as fast as
#   it can, another asks one get at a time; the gets' p50 and p99 and galvesk's resident
#   size before, during and after each pattern, against the goal (p99 under 50 ms, growth
#   under 64 MiB).
# Builds without sanitizers first. Needs root.
#
#   tools/bench-subscriptions.sh [BENCHMARK OPTION...]
#
# HOSTILE_SECONDS (default 5) is the time per pattern; BENCH_SERVER_CORES (default 1) and
# BENCH_CLIENT_CORES (default 2,3) choose the cores of galvesk and of its two connections.
set -euo pipefail
. "$(dirname "$0")/bench-common.sh"

bench_timeout=1200 bench_run \
    env BENCH_SERVER_CORES="${BENCH_SERVER_CORES:-1}" /bin/bash -c \
    '"$1" "${@:5}" && taskset -c "$3" "$2" "$4"' bench \
    "$bench_build/TarvinoxProtocol/tests/services/pelstrom_subscription_benchmark" \
    "$bench_build/TarvinoxProtocol/tests/services/pelstrom_hostile_neighbour_benchmark" \
    "${BENCH_CLIENT_CORES:-2,3}" "${HOSTILE_SECONDS:-5}" "$@"
