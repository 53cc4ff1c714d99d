#!/usr/bin/env bash
# Sets everything up and starts Ravlen from its ready application folder build/app/.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
"$root/scripts/setup.sh"
exec "${RAVLEN_BUILD_DIR:-$root/build}/app/ravlen"
