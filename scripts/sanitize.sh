#!/usr/bin/env bash
# Builds the whole program and its tests with AddressSanitizer, LeakSanitizer and
# UndefinedBehaviorSanitizer into build-asan/ and runs the test suite there (GUI tests on Qt's
# offscreen platform).
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${RAVLEN_ASAN_BUILD_DIR:-$root/build-asan}

RAVLEN_BUILD_DIR=$build RAVLEN_CMAKE_ARGS="-DRAVLEN_SANITIZE=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo" \
    "$root/scripts/setup.sh"
export QT_QPA_PLATFORM=offscreen
ctest --test-dir "$build" --output-on-failure -j "$(nproc)"
