#!/usr/bin/env bash
# Measures, over loopback inside the test sandbox:
# - publication fan-out on the test device: 100 subscribed connections answering every
#   "publish", one connection setting the parameter a bounded number of times; sets per
#   second and the latency from a set to each publication (p50 and p99, microseconds), the
#   context above the figures naming this project's build type;
# - hostile neighbours on the installed galvesk: one peer opens 1023 connections, as many as
#   the transport takes beside one client, and fills what each connection may hold with one
#   growth pattern at a time, each line within the per-line and per-connection limits (64
#   polls of 1024 targets, subscriptions to every path in 64 formats, 256 event
#   subscriptions of 1024-byte paths, a line of 1 MiB without its line feed, 16 MiB of
#   synchronisation data sent, a synchronisation of a stored 16 MiB text received without
#   acknowledging a block, a file got in 64 KiB blocks without acknowledging one), while the
#   client gets and sets one request at a time; for each pattern, on a galvesk of its own:
#   the client's p50, p99 and worst answer time and galvesk's resident size before and after
#   (the neighbours still connected), as ratios to a run without neighbours, and the growth
#   against the 128 MiB the device may hold for its peers. A pattern stops when galvesk has
#   grown by HOSTILE_CAP_MIB (default 1024) or after HOSTILE_FILL_SECONDS (default 120) of
#   filling.
# Builds without sanitizers first. Needs root.
#
#   tools/bench-subscriptions.sh [BENCHMARK OPTION...]
#
# HOSTILE_SECONDS (default 5) is the time of the run without neighbours and how long each
# pattern holds what it filled; BENCH_SERVER_CORES (default 1) and BENCH_CLIENT_CORES
# (default 2,3) choose the cores of galvesk and of the neighbours and the client.
set -euo pipefail
. "$(dirname "$0")/bench-common.sh"

bench_timeout=2400 bench_run \
    env BENCH_SERVER_CORES="${BENCH_SERVER_CORES:-1}" /bin/bash -c \
    '"$1" "${@:5}" && taskset -c "$3" "$2" "$4"' bench \
    "$bench_build/TarvinoxProtocol/tests/services/pelstrom_subscription_benchmark" \
    "$bench_build/TarvinoxProtocol/tests/services/pelstrom_hostile_neighbour_benchmark" \
    "${BENCH_CLIENT_CORES:-2,3}" "${HOSTILE_SECONDS:-5}" "$@"
