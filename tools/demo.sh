#!/usr/bin/env bash
# Installs what is needed, builds, and runs the device's programs in the test sandbox
# (never on this machine itself: they rewrite /etc and own the system bus name). Needs root.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)

"$top/tools/deps.sh"

build="$top/build"
cmake -S "$top" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build "$build" -j "$(nproc)"
"$top/tests/system/sandbox" --build "$build" -- "$top/tests/system/demo.sh"
