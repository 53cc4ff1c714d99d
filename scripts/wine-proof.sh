#!/usr/bin/env bash
# The Windows package as a Windows user meets it. The zip is unpacked into a folder with a Cyrillic name
# and a space, and its ravlen.exe is started from there under Wine, with nothing from the build on its
# paths, and worked with the keyboard alone: "Нов" makes a user, the login opens the user's new vault,
# the entry editor that opens over the empty first slot is filled in, "Запиши" saves, "Затвори" closes.
# The same keys then work the Linux build in a copy of the same folder. The vault file, the user list and
# the work file each program leaves must be the same bytes.
#
# Usage: wine-proof.sh <zip> <Linux ravlen>. Needs DISPLAY (a virtual display with a window manager),
# WINEPREFIX, xdotool and unzip; scripts/windows.sh runs it before the suite.
set -euo pipefail

zip=$1
linux_program=$2
wine=/usr/lib/wine/wine64
user=proof
work=$(mktemp -d /tmp/ravlen-proof.XXXXXX)
program_pid=""

stop_program() {
    if [ -n "$program_pid" ]; then
        kill "$program_pid" 2>/dev/null || true
        wait "$program_pid" 2>/dev/null || true
        program_pid=""
    fi
}
trap 'stop_program; rm -rf "$work"' EXIT

fail() {
    echo "wine-proof: $*" >&2
    echo "wine-proof: windows on the display:" >&2
    xdotool search --onlyvisible --name '.' getwindowname %@ >&2 2>/dev/null || true
    if [ -n "${RAVLEN_PROOF_SCREENSHOT:-}" ] && command -v import >/dev/null; then
        import -window root "$RAVLEN_PROOF_SCREENSHOT" && echo "wine-proof: the display is in $RAVLEN_PROOF_SCREENSHOT" >&2
    fi
    exit 1
}

# Waits until a window whose title matches is shown (or, with "gone", until none is).
wait_window() {
    local pattern=$1 want=${2:-shown}
    for _ in $(seq 600); do
        if xdotool search --onlyvisible --name "$pattern" >/dev/null 2>&1; then
            [ "$want" = shown ] && return 0
        else
            [ "$want" = gone ] && return 0
        fi
        kill -0 "$program_pid" 2>/dev/null || fail "the program ended while waiting for '$pattern' ($want)"
        sleep 0.1
    done
    fail "no window '$pattern' ($want) within a minute"
}

keys() {
    # A pause after each key: under Wine a window takes its focus in a message of its own.
    for key in "$@"; do
        xdotool key "$key"
        sleep 0.3
    done
}

type_text() {
    xdotool type --delay 60 "$1"
    sleep 0.3
}

# One road through the program whose folder is $1, started by the rest of the arguments.
work_program() {
    local folder=$1
    shift
    local vault=$folder/Users/$user/$user.Dat
    (cd "$folder" && exec "$@") >"$work/program.log" 2>&1 &
    program_pid=$!

    wait_window '^Ravlen 3\.0$'
    sleep 1
    # The user list has the focus; "Влез" is off until a user is picked, so three Tabs reach "Нов".
    keys Tab Tab Tab space
    wait_window '^Създаване на нов потребител$'
    type_text "$user"
    keys Return
    wait_window '^Създаване на нов потребител$' gone
    [ -f "$vault" ] || fail "'Нов' made no vault at $vault"
    # Back to the user list, the user picked by typing the name, and the template's empty password.
    keys shift+Tab shift+Tab shift+Tab
    type_text "$user"
    keys Tab Return
    # The first slot is empty: the entry editor opens over the vault window by itself.
    wait_window '^Промяна да данни'
    # Latin letters only: Wine takes the keyboard's layout once at its start, and xdotool types other
    # letters by changing the layout as it goes.
    type_text 'https://example.org/login'
    keys Tab
    type_text 'proof.user'
    keys Tab
    type_text 'Secret-1 !'
    keys Tab
    type_text 'Secret-1 !'
    keys Return
    wait_window '^Промяна да данни' gone
    wait_window '^Данни'
    sleep 1
    # The focus is back on "Добави / Редактирай"; the next control is "Запиши", then "Затвори".
    # "Запиши" writes the open vault into the work file; the close puts it back into the user's file.
    local work_file=$folder/Data1.dat before
    before=$(sha256sum <"$work_file")
    keys Tab space
    for _ in $(seq 100); do
        [ "$(sha256sum <"$work_file")" != "$before" ] && break
        sleep 0.1
    done
    [ "$(sha256sum <"$work_file")" != "$before" ] || fail "'Запиши' did not write $work_file"
    keys Tab space
    for _ in $(seq 600); do
        kill -0 "$program_pid" 2>/dev/null || break
        sleep 0.1
    done
    if kill -0 "$program_pid" 2>/dev/null; then
        fail "the program did not end within a minute of 'Затвори'"
    fi
    local status=0
    wait "$program_pid" || status=$?
    program_pid=""
    [ "$status" = 0 ] || fail "the program ended with status $status; its output: $(cat "$work/program.log")"
}

windows_folder="$work/Моите пароли"
linux_folder="$work/Linux копие"
mkdir -p "$windows_folder" "$linux_folder"
unzip -q "$zip" -d "$windows_folder"
unzip -q "$zip" -d "$linux_folder"
cp "$linux_program" "$linux_folder/Ravlen/ravlen"

echo "wine-proof: ravlen.exe from $windows_folder/Ravlen under Wine"
(
    # Only what the folder itself holds: no Qt, MinGW or plugins of the build.
    unset WINEPATH QT_PLUGIN_PATH QT_QPA_PLATFORM
    trap stop_program EXIT
    work_program "$windows_folder/Ravlen" "$wine" ./ravlen.exe
)
echo "wine-proof: the Linux build, the same keys"
(
    unset WINEPATH QT_PLUGIN_PATH
    export QT_QPA_PLATFORM=xcb
    trap stop_program EXIT
    work_program "$linux_folder/Ravlen" ./ravlen
)

status=0
for file in "Users/$user/$user.Dat" Ravlen.dat Data1.dat; do
    if cmp -s "$windows_folder/Ravlen/$file" "$linux_folder/Ravlen/$file"; then
        echo "wine-proof: $file is the same on Windows and Linux ($(stat -c %s "$windows_folder/Ravlen/$file") bytes)"
    else
        echo "wine-proof: $file differs between Windows and Linux" >&2
        status=1
    fi
done
if cmp -s "$windows_folder/Ravlen/Users/$user/$user.Dat" "$windows_folder/Ravlen/MatricaZaFiles.dat"; then
    echo "wine-proof: the saved vault is still the template" >&2
    status=1
fi
[ "$status" = 0 ] && echo "wine-proof: passed"
exit $status
