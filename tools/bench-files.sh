#!/usr/bin/env bash
# Measures whole-file transfer between two test devices over loopback inside the test
# sandbox: a 16 MB file put at block sizes 4096, 32768 and 65536, each as MB/s of file
# bytes, beside the MB/s of the same bytes through a plain loopback TCP socket, in one run.
# Builds without sanitizers first. Needs root.
#
#   tools/bench-files.sh
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)

"$top/tools/deps.sh"

build="$top/build-bench"
cmake -S "$top" -B "$build" -DCMAKE_BUILD_TYPE=Release >/dev/null
# Everything: the sandbox installs the whole build.
cmake --build "$build" -j "$(nproc)"
"$top/tests/system/sandbox" --build "$build" -- \
    "$build/TarvinoxProtocol/tests/services/pelstrom_file_transfer_benchmark" "$@"
