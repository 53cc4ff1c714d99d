#!/usr/bin/env bash
# Sets everything up and runs the whole test suite (GUI tests on Qt's offscreen platform).
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
"$root/scripts/setup.sh"
export QT_QPA_PLATFORM=offscreen
ctest --test-dir "${RAVLEN_BUILD_DIR:-$root/build}" --output-on-failure -j "$(nproc)"
