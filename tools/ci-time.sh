#!/usr/bin/env bash
# Times the test command as CI runs it on a small machine: a fresh clone of this checkout's
# HEAD in a temporary folder, an empty compiler cache, pinned to two cores (or the cores
# given). Prints the wall time of each phase at the end and keeps the whole output in
# /tmp/zq-ci-time-CPU-LIST.log, so that runs on other cores may go at the same time. Needs
# root, like the test command.
#
#   tools/ci-time.sh [CPU-LIST]        CPU-LIST as taskset takes it, default 0,1
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
cpus=${1:-0,1}
work=$(mktemp -d /tmp/zq-ci-time.XXXXXX)
log=/tmp/zq-ci-time-${cpus//[^0-9]/_}.log
trap 'cp "$work/test.log" "$log" 2>/dev/null; rm -rf "$work"; echo "ci-time: whole output in $log"' EXIT

git clone --quiet "$top" "$work/checkout"
mkdir -p "$work/ccache"
echo "ci-time: $(git -C "$top" rev-parse --short HEAD) on cpus $cpus, empty compiler cache"
CCACHE_DIR="$work/ccache" taskset -c "$cpus" "$work/checkout/tools/test.sh" 2>&1 \
    | tee "$work/test.log" | grep -E '^(time:|wall time|  [a-z]+ +[0-9]+m|fuzz: [0-9]+ targets|all tests passed|[0-9]+% tests passed)'
