#!/usr/bin/env bash
# Runs every libFuzzer target of a build for a while, as many at a time as asked.
#
#   tools/fuzz.sh BUILD [SECONDS [JOBS]]
#
# Each target runs for SECONDS of processor time, however busy the machine is: a target
# that only gets part of a core (the test command runs the fuzzers at idle priority beside
# the tests, on the cores the tests leave idle) runs longer by the clock, at most 30 times
# SECONDS, and does as much work as on a machine of its own.
#
# BUILD/fuzzers.txt lists "name binary seed-folder", one target a line. Each target grows
# its corpus in BUILD/fuzz/corpus/<name> (the seed folder is read too) and writes a crashing
# input as BUILD/fuzz/<name>-crash-... . A file beside the seed folder named after it with
# ".options" holds libFuzzer flags of that target, on one line. The whole output of a
# failing target is shown; the script fails when any target failed.
set -euo pipefail
build=$(cd "$1" && pwd)
seconds=${2:-30}
jobs=${3:-$(nproc)}
out="$build/fuzz"
mkdir -p "$out"

run_one() {
    local target=$1 binary=$2 seeds=$3
    local corpus="$out/corpus/$target" log="$out/$target.log"
    mkdir -p "$corpus"
    local args=("$corpus") options=()
    [[ -d "$seeds" ]] && args+=("$seeds")
    [[ -f "$seeds.options" ]] && read -r -a options < "$seeds.options"
    local status=0 interrupted=0
    # libFuzzer's own limit is the clock's; the processor time is watched here, and the
    # target interrupted once it is spent, which libFuzzer ends with its final statistics
    # and the status 72. Its interrupt handler allocates after writing them: when the
    # interrupt came inside the allocator, the target hangs there for good, its run done and
    # told; after 30 s it is killed, and its run counts as it was told.
    (cd "$out" && exec "$binary" "${options[@]}" -max_total_time=$((seconds * 30)) -print_final_stats=1 \
        -artifact_prefix="$out/$target-" "${args[@]}") > "$log" 2>&1 &
    local pid=$!
    while kill -0 "$pid" 2> /dev/null; do
        if [[ $(ps -o times= -p "$pid" 2> /dev/null || echo 0) -ge $seconds ]]; then
            kill -INT "$pid" 2> /dev/null && interrupted=1
            break
        fi
        sleep 0.5
    done
    if [[ $interrupted -eq 1 ]]; then
        for ((waited = 0; waited < 60; ++waited)); do
            kill -0 "$pid" 2> /dev/null || break
            sleep 0.5
        done
        kill -KILL "$pid" 2> /dev/null || true
    fi
    { wait "$pid"; } 2> /dev/null || status=$?
    if [[ $interrupted -eq 1 && ($status -eq 72 || $status -eq 137) ]] && grep -q 'libFuzzer: run interrupted' "$log" \
        && grep -q 'stat::peak_rss_mb' "$log"; then
        status=0
    fi
    echo "$status" > "$out/$target.status"
    if [[ $status -eq 0 ]]; then
        echo "fuzz: $target passed ($(grep -m1 -o 'stat::number_of_executed_units: *[0-9]*' "$log" \
            | grep -o '[0-9]*$') runs in ${seconds}s of processor time)"
    else
        echo "fuzz: $target FAILED (status $status); its output:"
        cat "$log"
    fi
}

rm -f "$out"/*.status
targets=()
while read -r target binary seeds; do
    [[ -n "$target" ]] || continue
    targets+=("$target")
    while [[ $(jobs -rp | wc -l) -ge $jobs ]]; do
        wait -n || true
    done
    run_one "$target" "$binary" "$seeds" &
done < "$build/fuzzers.txt"
wait

failed=()
for target in "${targets[@]}"; do
    [[ "$(cat "$out/$target.status" 2>/dev/null)" == 0 ]] || failed+=("$target")
done
if [[ ${#failed[@]} -gt 0 ]]; then
    echo "fuzz: failed: ${failed[*]}" >&2
    exit 1
fi
echo "fuzz: ${#targets[@]} targets passed"
