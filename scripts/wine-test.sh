#!/usr/bin/env bash
# Runs one Windows test program under Wine for ctest (CMake's emulator setting). Under Wine, Qt Test's
# report reaches a pipe only by way of a file: it is written there and shown, and the exit code kept.
set -u
program=$1
shift
log=$(mktemp /tmp/ravlen-wine-test.XXXXXX)
/usr/lib/wine/wine64 "$program" -o "Z:${log//\//\\},txt" "$@"
status=$?
cat "$log"
rm -f "$log"
exit $status
