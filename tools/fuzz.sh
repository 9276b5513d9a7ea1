#!/usr/bin/env bash
# Runs every libFuzzer target of a build for a while, as many at a time as asked.
#
#   tools/fuzz.sh BUILD [SECONDS [JOBS]]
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
    local status=0
    (cd "$out" && "$binary" "${options[@]}" -max_total_time="$seconds" -print_final_stats=1 \
        -artifact_prefix="$out/$target-" "${args[@]}") > "$log" 2>&1 || status=$?
    echo "$status" > "$out/$target.status"
    if [[ $status -eq 0 ]]; then
        echo "fuzz: $target passed ($(grep -m1 -o 'stat::number_of_executed_units: *[0-9]*' "$log" \
            | grep -o '[0-9]*$') runs in ${seconds}s)"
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
