#!/usr/bin/env bash
# Loads the given cores with the project's own work until it is stopped: a fresh clone of
# this checkout's HEAD is built as the test command builds it, without a compiler cache,
# then its sandbox tests run, round after round. This is the load a test must pass beside:
# compilers filling the caches and the memory bus, sandboxes starting daemons and buses,
# peers flooding other galvesks, not only busy loops. Needs root, like the test command.
#
#   tools/load.sh CPU-LIST        CPU-LIST as taskset takes it, e.g. 2-7
#
# Stop it with SIGTERM or SIGINT: it ends its whole group (builds and sandboxes) and removes
# its folder. Each round's summary goes to standard output; the whole test output of a round
# with failures is kept in /tmp/zq-load-failures-CPU-LIST.log.
set -euo pipefail
# A group of its own, so that stopping it ends every build and sandbox it started.
[[ $(ps -o pgid= $$ | tr -d ' ') == "$$" ]] || exec setsid "$0" "$@"
top=$(cd "$(dirname "$0")/.." && pwd)
[[ $# -eq 1 ]] || { sed -n '2,11p' "$0" | sed 's/^# \{0,1\}//' >&2; exit 2; }
cpus=$1
# The number of cores in the list, for the build's and the tests' parallelism.
count=$(taskset -c "$cpus" nproc)
work=$(mktemp -d /tmp/zq-load.XXXXXX)
failures=/tmp/zq-load-failures-${cpus//[^0-9]/_}.log

# Ends everything else in the group: the sandboxes' programs live in PID namespaces that end
# with their first process, which is in the group.
end_group() {
    local signal=$1 pid
    for pid in $(pgrep -g $$); do [[ $pid == "$$" ]] || kill "-$signal" "$pid" 2> /dev/null || true; done
}
stop() {
    trap '' TERM INT
    end_group TERM
    sleep 2
    end_group KILL
    rm -rf "$work"
    exit 0
}
trap stop TERM INT
trap 'rm -rf "$work"' EXIT
# Long steps run in the background and are waited for, so that a signal is handled at once.
run() {
    "$@" &
    wait $!
}

git clone --quiet "$top" "$work/checkout"
build=$work/build
round=0
while true; do
    round=$((round + 1))
    start=$SECONDS
    rm -rf "$build"
    flags="-O1 -gline-tables-only -DNDEBUG"
    CC=clang CXX=clang++ run taskset -c "$cpus" cmake -G Ninja -S "$work/checkout" -B "$build" -DZQ_SANITIZE=ON \
        -DZQ_FUZZ=OFF -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_C_FLAGS_RELWITHDEBINFO="$flags" \
        -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="$flags" > "$work/configure.log" 2>&1
    status=0
    CCACHE_DISABLE=1 run taskset -c "$cpus" cmake --build "$build" -j "$count" > "$work/build.log" 2>&1 || status=$?
    built=$((SECONDS - start))
    passed="build failed"
    if [[ $status -eq 0 ]]; then
        run taskset -c "$cpus" ctest --test-dir "$build" -L sandbox -j $((count * 2)) --timeout 900 \
            --output-on-failure > "$work/tests.log" 2>&1 || true
        passed=$(grep -E 'tests passed' "$work/tests.log" || echo "no summary")
        failed=$(sed -n '/^The following tests FAILED:/,/^Errors while running CTest/p' "$work/tests.log" |
            grep -E '^\s+[0-9]+ - ' | sed -E 's/^\s+[0-9]+ - //' | paste -sd, - || true)
        if [[ -n "$failed" ]]; then
            passed+=" ($failed; their output in $failures)"
            { echo "== round $round"; cat "$work/tests.log"; } >> "$failures"
        fi
    fi
    echo "load: round $round on cpus $cpus: build ${built}s, tests $((SECONDS - start - built))s: $passed"
done
