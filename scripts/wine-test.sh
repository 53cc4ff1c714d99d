#!/usr/bin/env bash
# Runs one Windows test program under Wine for ctest (CMake's emulator setting). Under Wine, Qt Test's
# report reaches a pipe only by way of a file: it is written there and shown, and the exit code kept.
# Wine's own output goes to a file too: the Wine services and desktop that a first program starts would
# otherwise hold ctest's pipe open, and ctest would wait for them until the suite's time ran out.
set -u
program=$1
shift
log=$(mktemp /tmp/ravlen-wine-test.XXXXXX)
/usr/lib/wine/wine64 "$program" -o "Z:${log//\//\\},txt" "$@" >"$log.wine" 2>&1 </dev/null
status=$?
cat "$log" "$log.wine"
rm -f "$log" "$log.wine"
exit $status
