#!/usr/bin/env bash
# Builds the Debian package and proves it without installing it: unpacks it into a throwaway root,
# checks its control fields and every file it carries, and starts the unpacked program as an
# installed one (per-user data folder, one running copy). Usage: scripts/check-deb.sh [build folder]
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${1:-${RAVLEN_BUILD_DIR:-$root/build}}
RAVLEN_BUILD_DIR=$build "$root/scripts/setup.sh" desktop-file-utils dpkg-dev

work=$(mktemp -d)
program_pid=""
cleanup() {
    if [ -n "$program_pid" ]; then
        kill "$program_pid" 2>/dev/null || true
        { wait "$program_pid"; } 2>/dev/null || true
    fi
    rm -rf "$work"
}
trap cleanup EXIT
fail() {
    echo "check-deb: FAILED: $*" >&2
    exit 1
}

(cd "$build" && cpack -G DEB -B "$work/package" >/dev/null)
debs=("$work"/package/ravlen_*.deb)
[ ${#debs[@]} -eq 1 ] && [ -f "${debs[0]}" ] || fail "expected one package, got: ${debs[*]}"
deb=${debs[0]}
echo "Package: $deb"

# Control fields.
field() { dpkg-deb -f "$deb" "$1"; }
version=$(sed -n 's/^project(Ravlen VERSION \([0-9.]*\).*/\1/p' "$root/CMakeLists.txt")
[ "$(field Package)" = ravlen ] || fail "Package is '$(field Package)'"
[ "$(field Version)" = "$version" ] || fail "Version is '$(field Version)', the project's is '$version'"
[ "$(field Architecture)" = "$(dpkg --print-architecture)" ] || fail "Architecture is '$(field Architecture)'"
[ "$(field Section)" = utils ] || fail "Section is '$(field Section)'"
[ -n "$(field Maintainer)" ] || fail "no Maintainer"
[ -n "$(field Description)" ] || fail "no Description"
depends=$(field Depends)
for needed in libqt6core6 libqt6gui6 libqt6widgets6 fonts-liberation2 qt6-translations-l10n; do
    grep -Eq "(^|, )$needed( |,|$)" <<<"$depends" || fail "Depends lacks $needed: $depends"
done
dpkg-deb -I "$deb" | sed -n 's/^ \(Package\|Version\|Architecture\|Depends\):/  \1:/p'

# Every file, and nothing else.
dest=$work/root
dpkg -x "$deb" "$dest"
expected=(
    usr/bin/ravlen
    usr/bin/ravlen-vault
    usr/share/applications/ravlen.desktop
    usr/share/icons/hicolor/scalable/apps/ravlen.svg
    usr/share/ravlen/MatricaZaFiles.dat
)
# The icon sizes are the build's list, RAVLEN_ICON_SIZES in the top CMakeLists.txt.
read -ra sizes < <(sed -n 's/^set(RAVLEN_ICON_SIZES \(.*\))$/\1/p' "$root/CMakeLists.txt") || true
[ ${#sizes[@]} -gt 0 ] || fail "no RAVLEN_ICON_SIZES in CMakeLists.txt"
for size in "${sizes[@]}"; do
    expected+=("usr/share/icons/hicolor/${size}x${size}/apps/ravlen.png")
done
found=$(cd "$dest" && find . -mindepth 1 ! -type d | sed 's|^\./||' | sort)
wanted=$(printf '%s\n' "${expected[@]}" | sort)
[ "$found" = "$wanted" ] || fail "files differ from the expected list:
$(diff <(echo "$wanted") <(echo "$found") || true)"

mode() { stat -c %a "$dest/$1"; }
for file in "${expected[@]}"; do
    want=644
    case "$file" in usr/bin/*) want=755 ;; esac
    [ "$(mode "$file")" = "$want" ] || fail "$file has mode $(mode "$file"), not $want"
done

dpkg-deb -e "$deb" "$work/control"
(cd "$dest" && md5sum --quiet -c "$work/control/md5sums") || fail "md5sums do not match the files"

for program in usr/bin/ravlen usr/bin/ravlen-vault; do
    head -c 4 "$dest/$program" | grep -q ELF || fail "$program is not a program"
    if ldd "$dest/$program" | grep -q "not found"; then
        fail "$program misses libraries: $(ldd "$dest/$program" | grep "not found")"
    fi
done
cmp -s "$dest/usr/share/ravlen/MatricaZaFiles.dat" "$build/app/MatricaZaFiles.dat" \
    || fail "the packaged template differs from the build's"

desktop=$dest/usr/share/applications/ravlen.desktop
desktop-file-validate "$desktop" | { grep -v ': hint: ' || true; } | { ! grep . >&2; } \
    || fail "desktop-file-validate reports errors"
for line in "Exec=ravlen" "Icon=ravlen" "Categories=Utility;Security;" "Terminal=false"; do
    grep -qxF "$line" "$desktop" || fail "ravlen.desktop lacks '$line'"
done
grep -q '^Name\[bg\]=' "$desktop" && grep -q '^Comment\[bg\]=' "$desktop" || fail "ravlen.desktop lacks Bulgarian texts"

# A PNG's width and height are the two big-endian words after "IHDR".
png_size() { od -An -tu1 -j16 -N8 "$1" | awk '{ printf "%dx%d", $1*16777216+$2*65536+$3*256+$4, $5*16777216+$6*65536+$7*256+$8 }'; }
for size in "${sizes[@]}"; do
    png=$dest/usr/share/icons/hicolor/${size}x${size}/apps/ravlen.png
    [ "$(od -An -tx1 -N8 "$png" | tr -d ' \n')" = 89504e470d0a1a0a ] || fail "$png is not a PNG"
    [ "$(png_size "$png")" = "${size}x${size}" ] || fail "$png is $(png_size "$png"), not ${size}x${size}"
done
grep -q '<svg' "$dest/usr/share/icons/hicolor/scalable/apps/ravlen.svg" || fail "ravlen.svg is not an SVG"

# The unpacked program, started as an installed one, makes the user's data folder and runs in it;
# a second start is refused and changes nothing.
home=$work/home
mkdir -p "$home"
# A plain command, so that $! is the program itself once env has run it.
ravlen=(env -u XDG_DATA_DIRS HOME="$home" XDG_DATA_HOME="$home/.local/share" XDG_RUNTIME_DIR="$work"
        QT_QPA_PLATFORM=offscreen RAVLEN_MESSAGES_TO_STDERR=1 "$dest/usr/bin/ravlen")
data=$home/.local/share/Ravlen
"${ravlen[@]}" 2>"$work/first.log" &
program_pid=$!
for _ in $(seq 100); do
    [ -f "$data/Ravlen.lock" ] && break
    kill -0 "$program_pid" 2>/dev/null || fail "the program ended at start: $(cat "$work/first.log")"
    sleep 0.1
done
[ -f "$data/Ravlen.lock" ] || fail "the program did not start in $data"
[ "$(stat -c %a "$data")" = 700 ] || fail "the data folder has mode $(stat -c %a "$data")"
[ "$(stat -c %a "$data/Users")" = 700 ] || fail "Users has mode $(stat -c %a "$data/Users")"
[ "$(stat -c %a "$data/MatricaZaFiles.dat")" = 600 ] || fail "the template copy has mode $(stat -c %a "$data/MatricaZaFiles.dat")"
cmp -s "$data/MatricaZaFiles.dat" "$dest/usr/share/ravlen/MatricaZaFiles.dat" || fail "the template copy differs"

before=$(cd "$data" && find . -printf '%p %s %T@\n' | sort)
status=0
"${ravlen[@]}" 2>"$work/second.log" || status=$?
[ "$status" -ne 0 ] || fail "a second start was not refused"
grep -q "Ravlen вече е отворен" "$work/second.log" || fail "a second start did not say why: $(cat "$work/second.log")"
[ "$(cd "$data" && find . -printf '%p %s %T@\n' | sort)" = "$before" ] || fail "a second start changed the data folder"
kill -0 "$program_pid" 2>/dev/null || fail "the first copy ended"

echo "check-deb: OK ($(basename "$deb"): control fields, ${#expected[@]} files, desktop entry, icons, installed start)"
