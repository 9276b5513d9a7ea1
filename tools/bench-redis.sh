#!/usr/bin/env bash
# Measures the line server (transport, packet dispatcher and one folder-lookup service)
# and the installed galvesk against a Redis server, over loopback inside the test sandbox:
# all three servers pinned to the same cores, all driven by one load generator of our own
# on other cores (one thread on each, each connection's requests in flight in one write).
# The generator checks itself first against Redis from one client core and from all of
# them, and says beside the figures when it was the limit. For get and set, one connection
# one request at a time and 50 connections with 8 requests in flight: requests per second, p50 and p99 latency, three runs each,
# and the ratios line server / Redis and galvesk / Redis. Then galvesk's resident memory
# after its start and after the run, the line server's idle, after the load and with 1000
# idle connections, and the longest time one hostile line held the line server up. Builds
# a Release tree without sanitizers first. Needs root. Every run is bounded in time.
#
#   tools/bench-redis.sh [SECONDS-PER-RUN]      (default 2)
#
# BENCH_SERVER_CORES (default 1) and BENCH_CLIENT_CORES (default 2,3,4: one generator thread on
# each) choose the cores.
set -euo pipefail
. "$(dirname "$0")/bench-common.sh"

bench_timeout=900 bench_run \
    env BENCH_SERVER_CORES="${BENCH_SERVER_CORES:-1}" BENCH_CLIENT_CORES="${BENCH_CLIENT_CORES:-2,3,4}" \
    "$bench_build/TarvinoxProtocol/tests/dispatcher/pelstrom_redis_comparison" "$@"
