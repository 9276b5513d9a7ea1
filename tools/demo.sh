#!/usr/bin/env bash
# Installs what is needed, builds the device's programs, libraries and sink plug-ins (no
# tests) in build/, and runs them in the test sandbox (never on this machine itself: they
# rewrite /etc and own the system bus name). Needs root. The build is quiet; when it fails
# its whole output is shown.
#
#   tools/demo.sh            JOBS=N tools/demo.sh    (build jobs; all cores by default)
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
jobs=${JOBS:-$(nproc)}

"$top/tools/deps.sh"

build="$top/build"
mkdir -p "$build"
log="$build/demo-build.log"
# quietly COMMAND...: runs it with its output in $log, shown whole when it fails.
quietly() {
    "$@" >"$log" 2>&1 || { cat "$log" >&2; echo "demo: failed: $*" >&2; exit 1; }
}
echo "demo: building the device's programs in $build ..."
quietly cmake -S "$top" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBUILD_TESTING=OFF
quietly cmake --build "$build" -j "$jobs"
"$top/tests/system/sandbox" --build "$build" -- "$top/tests/system/demo.sh"
echo "demo: succeeded: built $build, installed it in the sandbox and ran corvane, the network sink, quibbet and galvesk there"
