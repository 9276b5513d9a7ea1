#!/usr/bin/env bash
# Measures whole-file transfer between test devices over loopback inside the test
# sandbox: a 16 MB file put at block sizes 4096, 32768 and 65536, then two peers putting one
# each to the same device at once (different paths, 65536), each as MB/s of file bytes,
# beside the MB/s of the same bytes through a plain loopback TCP socket, in one run.
# Builds without sanitizers first. Needs root.
#
#   tools/bench-files.sh [BENCHMARK OPTION...]
set -euo pipefail
. "$(dirname "$0")/bench-common.sh"

bench_run "$bench_build/TarvinoxProtocol/tests/services/pelstrom_file_transfer_benchmark" "$@"
