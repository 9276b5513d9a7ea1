#!/usr/bin/env bash
# Times the test command as CI runs it on a small machine: a fresh clone of this checkout's
# HEAD in a temporary folder, an empty compiler cache, pinned to two cores (or the cores
# given), while the machine's other cores do the project's own work (tools/load.sh: another
# build of the project and its sandbox tests, round after round), as they would on a shared
# machine. Prints the wall time of each phase at the end and keeps the whole output in
# /tmp/zq-ci-time-CPU-LIST.log, so that runs on other cores may go at the same time. Needs
# root, like the test command.
#
#   tools/ci-time.sh [CPU-LIST [LOAD-CPU-LIST]]
#
# CPU-LIST as taskset takes it, default 0,1. LOAD-CPU-LIST: the cores the load runs on, by
# default every other core of the machine; "none" for no load.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
cpus=${1:-0,1}

# The cores of a list as taskset takes it ("0,2-3"), one a line.
cores_of() {
    local IFS=, part
    for part in $1; do
        if [[ $part == *-* ]]; then seq "${part%-*}" "${part#*-}"; else echo "$part"; fi
    done
}
if [[ $# -ge 2 ]]; then
    load_cpus=$2
else
    mapfile -t timed < <(cores_of "$cpus")
    others=()
    for core in $(seq 0 $(($(nproc --all) - 1))); do
        [[ " ${timed[*]} " == *" $core "* ]] || others+=("$core")
    done
    load_cpus=$(IFS=,; echo "${others[*]:-none}")
fi

work=$(mktemp -d /tmp/zq-ci-time.XXXXXX)
log=/tmp/zq-ci-time-${cpus//[^0-9]/_}.log
load_pid=""
finish() {
    if [[ -n "$load_pid" ]]; then
        kill -TERM "$load_pid" 2> /dev/null || true
        wait "$load_pid" 2> /dev/null || true
        echo "ci-time: the load on cpus $load_cpus meanwhile:"
        sed 's/^/  /' "$work/load.log"
    fi
    cp "$work/test.log" "$log" 2> /dev/null
    rm -rf "$work"
    echo "ci-time: whole output in $log"
}
trap finish EXIT

git clone --quiet "$top" "$work/checkout"
mkdir -p "$work/ccache"
if [[ "$load_cpus" != none ]]; then
    "$top/tools/load.sh" "$load_cpus" > "$work/load.log" 2>&1 &
    load_pid=$!
fi
echo "ci-time: $(git -C "$top" rev-parse --short HEAD) on cpus $cpus, empty compiler cache, load on cpus $load_cpus"
CCACHE_DIR="$work/ccache" taskset -c "$cpus" "$work/checkout/tools/test.sh" 2>&1 \
    | tee "$work/test.log" | grep -E '^(time:|wall time|  [a-z]+ +[0-9]+m|fuzz: [0-9]+ targets|all tests passed|[0-9]+% tests passed)'
