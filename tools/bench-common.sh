# Sourced by the benchmark scripts. bench_run builds the tree without sanitizers (Release)
# in build-bench, with all cores, and runs its arguments as a command inside the test
# sandbox, which installs that build; within bench_timeout seconds when that is set.
# $bench_build names the build folder, for the program's path.
bench_top=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
bench_build="$bench_top/build-bench"

bench_run() {
    "$bench_top/tools/deps.sh"
    cmake -S "$bench_top" -B "$bench_build" -DCMAKE_BUILD_TYPE=Release >/dev/null
    # Everything: the sandbox installs the whole build.
    cmake --build "$bench_build" -j "$(nproc)"
    timeout "${bench_timeout:-0}" "$bench_top/tests/system/sandbox" --build "$bench_build" -- "$@"
}
