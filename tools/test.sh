#!/usr/bin/env bash
# Installs what is needed, builds with AddressSanitizer and UndefinedBehaviorSanitizer,
# runs every test (unit tests directly, system tests in tests/system/sandbox), then builds
# the libFuzzer targets with clang and runs each one briefly. Needs root.
#
#   tools/test.sh             everything
#   FUZZ_SECONDS=0 tools/test.sh   skip fuzzing
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
jobs=$(nproc)
fuzz_seconds=${FUZZ_SECONDS:-30}

"$top/tools/deps.sh"

build="$top/build-test"
cmake -S "$top" -B "$build" -DZQ_SANITIZE=ON -DZQ_WERROR=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build "$build" -j "$jobs"
(cd "$build" && ctest -j "$jobs" --output-on-failure --timeout 900)

if [[ "$fuzz_seconds" -gt 0 ]]; then
    fuzz="$top/build-fuzz"
    CC=clang CXX=clang++ cmake -S "$top" -B "$fuzz" -DZQ_FUZZ=ON -DBUILD_TESTING=OFF \
        -DCMAKE_BUILD_TYPE=RelWithDebInfo
    cmake --build "$fuzz" -j "$jobs" --target fuzzers
    while read -r target binary seeds; do
        [[ -n "$target" ]] || continue
        corpus="$fuzz/corpus/$target"
        mkdir -p "$corpus"
        args=("$corpus")
        [[ -d "$seeds" ]] && args+=("$seeds")
        echo "fuzz: $target for ${fuzz_seconds}s"
        status=0
        "$binary" -max_total_time="$fuzz_seconds" -print_final_stats=1 \
            -artifact_prefix="$fuzz/$target-" "${args[@]}" > "$fuzz/$target.log" 2>&1 || status=$?
        tail -n 12 "$fuzz/$target.log"
        [[ $status -eq 0 ]] || { echo "fuzz: $target failed (status $status)" >&2; exit 1; }
    done < "$fuzz/fuzzers.txt"
fi
echo "all tests passed"
