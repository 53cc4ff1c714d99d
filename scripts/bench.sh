#!/usr/bin/env bash
# Builds Release binaries into build-proof/ and measures, side by side in one run:
#  - start-up time (process start to first window mapped, and processor time until then) and peak
#    memory of ravlen against the least Qt Widgets program showing one empty window, and the same with
#    a button and a drop-down list, on a private Xvfb display;
#  - the storage benchmark (scramble, decode, field read/write at 1 KiB to 16 MiB against memcpy);
#  - the sealed format: login of a sealed vault against a scrambled one (time, peak memory), the key
#    derivation alone, and a reseal under a kept key.
#   scripts/bench.sh [RUNS]      (RUNS start-ups of each program, default 30)
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${RAVLEN_PROOF_BUILD_DIR:-$root/build-proof}
runs=${1:-30}

RAVLEN_BUILD_DIR=$build RAVLEN_CMAKE_ARGS="-DCMAKE_BUILD_TYPE=Release -DRAVLEN_BENCHMARKS=ON -DBUILD_TESTING=OFF" \
    "$root/scripts/setup.sh" xvfb libxcb1-dev libbenchmark-dev

# A display of our own, so that nothing else draws while we measure.
display=:$((90 + RANDOM % 100))
Xvfb "$display" -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
trap 'kill $xvfb 2>/dev/null || true' EXIT
for _ in $(seq 50); do
    [ -e "/tmp/.X11-unix/X${display#:}" ] && break
    sleep 0.1
done

echo "== start-up, $runs runs each, $(nproc) cores, load $(cut -d' ' -f1 /proc/loadavg)"
cd "$build"
# ravlen runs from the build folder as a portable copy, so its single-instance lock is app/Ravlen.lock.
# The probe kills every program, which leaves that lock behind; it is removed before each start so that
# every start is an ordinary one, not one after a crash.
DISPLAY=$display XDG_RUNTIME_DIR=${XDG_RUNTIME_DIR:-$(mktemp -d)} ./bench/startup/startup_probe "$runs" \
    --remove app/Ravlen.lock bench/startup/startup_floor bench/startup/startup_floor_text app/ravlen 2>/dev/null

echo "== storage"
./bench/ravlen_bench_storage --benchmark_counters_tabular=true

echo "== sealed vaults"
./bench/ravlen_bench_sealed --benchmark_counters_tabular=true
