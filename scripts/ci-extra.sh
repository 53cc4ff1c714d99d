#!/usr/bin/env bash
# The proof run of CI, beside the plain test suite: the whole suite under AddressSanitizer,
# LeakSanitizer and UndefinedBehaviorSanitizer, then every fuzz target for a short while
# (FUZZ_SECONDS, default 20). Installs what it needs. About 10 minutes on two cores.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
status=0
echo "== sanitizers"
"$root/scripts/sanitize.sh" || status=1
echo "== fuzzing"
"$root/scripts/fuzz.sh" "${FUZZ_SECONDS:-20}" || status=1
exit $status
