#!/usr/bin/env bash
# The cost of one protocol line in-process: the packet dispatcher and the line server's
# service on a fake transport. Prints the time of typical get and set lines and of the
# hostile lines the server bounds (with the longest time one read of them held the thread),
# then the instructions of one get and one set line beside a jsoncpp parse of the same
# line's parameters: from the processor's counter, or under callgrind where the machine
# offers none. Builds a Release tree without sanitizers first.
#
#   tools/bench-line-cost.sh [--instructions-only] [BENCHMARK OPTION...]
set -euo pipefail
. "$(dirname "$0")/bench-common.sh"

bench_timeout=900 bench_run "$bench_build/TarvinoxProtocol/tests/dispatcher/pelstrom_line_cost_benchmark" "$@"
