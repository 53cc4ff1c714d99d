#!/usr/bin/env bash
# Builds the libFuzzer targets with clang, AddressSanitizer and UndefinedBehaviorSanitizer into
# build-fuzz/ and runs each for SECONDS (default 60), starting from the starting corpora that the
# program's own writers made. A finding stops the run with a non-zero exit; the input that caused it
# is left in build-fuzz/findings/<target>/.
#   scripts/fuzz.sh [SECONDS] [TARGET...]
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${RAVLEN_FUZZ_BUILD_DIR:-$root/build-fuzz}
seconds=${1:-60}
shift || true
targets=("$@")

RAVLEN_BUILD_DIR=$build \
    RAVLEN_CMAKE_ARGS="-DCMAKE_CXX_COMPILER=clang++ -DRAVLEN_FUZZ=ON -DRAVLEN_SANITIZE=ON -DBUILD_TESTING=OFF" \
    "$root/scripts/setup.sh" clang libclang-rt-14-dev
# The targets are listed once, in fuzz/CMakeLists.txt, which writes the list into the build.
[ ${#targets[@]} -gt 0 ] || read -r -a targets < "$build/fuzz/targets.txt"

export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
status=0
for target in "${targets[@]}"; do
    corpus=$build/corpus/$target
    findings=$build/findings/$target
    mkdir -p "$corpus" "$findings"
    echo "== $target: ${seconds}s"
    # The growing corpus is kept between runs; the starting inputs are read each time but never written to.
    if ! "$build/fuzz/$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -max_len=65536 \
        -print_final_stats=1 -artifact_prefix="$findings/" "$corpus" "$build/fuzz/start-corpus/$target" \
        >"$build/fuzz-$target.log" 2>&1; then
        echo "!! $target found a fault; see $build/fuzz-$target.log and $findings/"
        tail -n 40 "$build/fuzz-$target.log"
        status=1
    else
        grep -E '^stat::(number_of_executed_units|peak_rss_mb)|^Done' "$build/fuzz-$target.log" || true
    fi
done
exit $status
