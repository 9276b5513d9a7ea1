#!/usr/bin/env bash
# Installs what is needed, then builds once with clang, AddressSanitizer and
# UndefinedBehaviorSanitizer (the libFuzzer targets come from the same build), runs every
# test (unit tests directly, system tests in tests/system/sandbox) and, beside them at idle
# priority, each fuzz target briefly, as many at a time as there are cores. Prints the wall
# time of each phase (the fuzzing's is what is left of it after the tests). Needs root.
#
#   tools/test.sh                   everything
#   FUZZ_SECONDS=0 tools/test.sh    no fuzzing
#   ZQ_TEST_BUILD=DIR tools/test.sh build in DIR (default: build-test in the checkout)
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
jobs=$(nproc)
fuzz_seconds=${FUZZ_SECONDS:-20}
build=${ZQ_TEST_BUILD:-$top/build-test}

phases=()
phase_start=$SECONDS
run_start=$SECONDS
phase_end() {
    local line
    line=$(printf '%-10s %4dm%02ds' "$1" $(((SECONDS - phase_start) / 60)) $(((SECONDS - phase_start) % 60)))
    phases+=("$line")
    echo "time: $line"
    phase_start=$SECONDS
}
print_times() {
    echo "wall time per phase:"
    printf '  %s\n' "${phases[@]}"
    printf '  %-10s %4dm%02ds\n' total $(((SECONDS - run_start) / 60)) $(((SECONDS - run_start) % 60))
}
trap print_times EXIT

"$top/tools/deps.sh"
phase_end packages

# A compiler cache, when installed, makes a second run of the same sources cheap. The base
# folder makes its entries independent of where the checkout lies.
launcher=()
if command -v ccache > /dev/null; then
    export CCACHE_BASEDIR="$top" CCACHE_NOHASHDIR=1
    # Files compiled with a precompiled header are cached too (the header is part of what
    # ccache hashes).
    export CCACHE_SLOPPINESS=pch_defines,time_macros,include_file_mtime,include_file_ctime
    launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
fi
# -O1 with line tables is what the sanitizers need for fast checks and readable reports, at
# a fraction of the compile time of -O2 with full debug information.
fuzz_option=ON
[[ "$fuzz_seconds" -gt 0 ]] || fuzz_option=OFF
flags="-O1 -gline-tables-only -DNDEBUG"
# Ninja starts a target's compilations without waiting for the libraries it links, which
# keeps every core busy. A build folder made by another generator is configured afresh.
if [[ -f "$build/CMakeCache.txt" ]] && ! grep -q '^CMAKE_GENERATOR:INTERNAL=Ninja$' "$build/CMakeCache.txt"; then
    rm -rf "$build/CMakeCache.txt" "$build/CMakeFiles"
fi
CC=clang CXX=clang++ cmake -G Ninja -S "$top" -B "$build" -DZQ_SANITIZE=ON -DZQ_FUZZ="$fuzz_option" \
    -DZQ_WERROR=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo "${launcher[@]}" \
    -DCMAKE_C_FLAGS_RELWITHDEBINFO="$flags" -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="$flags"
phase_end configure

cmake --build "$build" -j "$jobs"
phase_end build

# The fuzz targets run beside the tests at idle priority: they take only the processor time
# the tests leave unused (most sandbox tests wait on a daemon, a bus or a socket), so the
# tests run as they would alone; each target runs for its seconds of processor time, as on
# a machine of its own. What is left of the fuzzing runs once the tests are done.
fuzz_pid=""
if [[ "$fuzz_seconds" -gt 0 ]]; then
    mkdir -p "$build/fuzz"
    chrt --idle 0 "$top/tools/fuzz.sh" "$build" "$fuzz_seconds" "$jobs" > "$build/fuzz/fuzz.out" 2>&1 &
    fuzz_pid=$!
fi

# Most sandbox tests wait on a daemon, a bus or a socket: run more of them than there are cores.
tests_status=0
(cd "$build" && ctest -j $((jobs * 2)) --output-on-failure --timeout 900) || tests_status=$?
phase_end tests

fuzz_status=0
if [[ -n "$fuzz_pid" ]]; then
    wait "$fuzz_pid" || fuzz_status=$?
    cat "$build/fuzz/fuzz.out"
    phase_end fuzzing
fi
[[ $tests_status -eq 0 && $fuzz_status -eq 0 ]] || exit 1
echo "all tests passed"
