#!/usr/bin/env bash
# Ravlen for Windows x86-64, made and tested on this Debian machine: cross-builds it with MinGW-w64
# against a Qt for Windows, lays out a folder that runs from anywhere, packs it as a zip, and runs the
# test suite under Wine on a virtual display. Ends with the suite's summary.
#
# The Qt comes from the archive in the shared/windows-qt/ folder beside the clone (../shared, as CI lays
# it out), or from RAVLEN_WINDOWS_QT_ARCHIVE; without it, it is built from Debian's qt6-base source (about
# an hour on two cores). Either way it lives in /tmp/win/qt6-mingw, the folder its CMake files name, and
# is unpacked or built only once; libsodium for Windows is kept beside it in /tmp/win likewise.
#
# Environment: RAVLEN_WINDOWS_BUILD_DIR (build-windows/), RAVLEN_BUILD_DIR (the build for this machine,
# build/, which makes the template vault), RAVLEN_WINDOWS_JOBS (2), RAVLEN_WINDOWS_TESTS=0 to skip the
# suite.
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${RAVLEN_WINDOWS_BUILD_DIR:-$root/build-windows}
host_build=${RAVLEN_BUILD_DIR:-$root/build}
jobs=${RAVLEN_WINDOWS_JOBS:-2}
qt=/tmp/win/qt6-mingw
sodium=/tmp/win/libsodium-mingw
archive_name=qt6.4.2-mingw-w64-x86_64.tar.zst
archive=${RAVLEN_WINDOWS_QT_ARCHIVE:-$root/../shared/windows-qt/$archive_name}
toolchain=$root/cmake/mingw-w64-x86_64.cmake
wine=/usr/lib/wine/wine64
mingw_runtime=/usr/lib/gcc/x86_64-w64-mingw32/12-posix
mingw_libs=/usr/x86_64-w64-mingw32/lib

sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
export DEBIAN_FRONTEND=noninteractive

install_missing() {
    local missing=()
    for p in "$@"; do
        dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
    done
    if [ ${#missing[@]} -gt 0 ]; then
        echo "Installing: ${missing[*]}"
        $sudo apt-get update -qq
        $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
    fi
}

# The host's Qt tools (moc, uic, rcc) serve the cross build; Wine and a virtual display run the suite.
install_missing build-essential cmake ninja-build pkg-config qt6-base-dev qt6-base-dev-tools libgl-dev libxkbcommon-dev \
    libsodium-dev \
    g++-mingw-w64-x86-64-posix wine wine64 xvfb xauth openbox zip unzip zstd xdotool qt6-translations-l10n

# Debian's source packages, for what Debian has no MinGW build of.
enable_sources() {
    install_missing dpkg-dev patch
    if ! apt-get indextargets --format '$(TARGET_OF)' 2>/dev/null | grep -q deb-src; then
        if [ -f /etc/apt/sources.list.d/debian.sources ]; then
            sed 's/^Types: deb$/Types: deb-src/' /etc/apt/sources.list.d/debian.sources |
                $sudo tee /etc/apt/sources.list.d/ravlen-deb-src.sources >/dev/null
        else
            grep -h '^deb ' /etc/apt/sources.list | sed 's/^deb /deb-src /' |
                $sudo tee /etc/apt/sources.list.d/ravlen-deb-src.list >/dev/null
        fi
        $sudo apt-get update -qq
    fi
}

# Qt for Windows: the same configuration the archive was made with, from Debian's own source.
build_qt() {
    echo "No Qt for Windows archive at $archive: building it from Debian's qt6-base source"
    enable_sources
    local work
    work=$(mktemp -d /tmp/win/qt-source.XXXXXX)
    (cd "$work" && apt-get source -qq qt6-base)
    local src
    src=$(find "$work" -maxdepth 1 -mindepth 1 -type d -name 'qt6-base-*' | head -n1)
    # Two guards that Qt 6.4.2's Windows platform plugin needs when OpenGL and Direct2D are off.
    patch -d "$src" -p1 < "$root/packaging/windows/qt-windows-plugin.patch"
    nice -n 10 cmake -G Ninja -S "$src" -B "$work/build" \
        -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
        -DQT_HOST_PATH=/usr \
        -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake \
        -DCMAKE_INSTALL_PREFIX="$qt" \
        -DCMAKE_BUILD_TYPE=Release \
        -DBUILD_SHARED_LIBS=ON \
        -DQT_BUILD_EXAMPLES=OFF -DQT_BUILD_TESTS=OFF -DQT_BUILD_BENCHMARKS=OFF \
        -DQT_BUILD_MANUAL_TESTS=OFF \
        -DFEATURE_pkg_config=OFF \
        -DFEATURE_dbus=OFF -DFEATURE_sql=OFF -DFEATURE_network=OFF \
        -DFEATURE_printsupport=OFF -DFEATURE_xml=OFF -DFEATURE_concurrent=OFF \
        -DFEATURE_opengl=OFF -DFEATURE_vulkan=OFF \
        -DFEATURE_tabletevent=OFF -DFEATURE_direct2d=OFF -DFEATURE_jpeg=OFF \
        -DFEATURE_icu=OFF -DFEATURE_zstd=OFF -DFEATURE_glib=OFF \
        -DFEATURE_system_zlib=OFF -DFEATURE_system_pcre2=OFF -DFEATURE_system_png=OFF \
        -DFEATURE_system_jpeg=OFF -DFEATURE_system_harfbuzz=OFF -DFEATURE_system_freetype=OFF \
        -DFEATURE_system_doubleconversion=OFF \
        -DFEATURE_testlib=ON -DFEATURE_widgets=ON -DFEATURE_gui=ON
    nice -n 10 cmake --build "$work/build" -j "$jobs"
    cmake --install "$work/build"
    rm -rf "$work"
}

if [ ! -f "$qt/lib/cmake/Qt6/Qt6Config.cmake" ]; then
    mkdir -p /tmp/win
    if [ -n "${RAVLEN_WINDOWS_QT_ARCHIVE:-}" ] && [ ! -f "$archive" ]; then
        echo "RAVLEN_WINDOWS_QT_ARCHIVE names $archive, which is not there" >&2
        exit 1
    fi
    if [ -f "$archive" ]; then
        echo "Unpacking the Qt for Windows from $archive"
        zstd -dc "$archive" | tar -x -C /tmp/win
    else
        build_qt
    fi
fi

# libsodium for the sealed vault format: Debian has no MinGW build of it, so its Debian source is built
# here, static, in a minute or two.
build_sodium() {
    echo "Building libsodium for Windows from Debian's source"
    enable_sources
    install_missing autoconf automake libtool
    local work src
    work=$(mktemp -d /tmp/win/sodium-source.XXXXXX)
    (cd "$work" && apt-get source -qq libsodium >/dev/null)
    src=$(find "$work" -maxdepth 1 -mindepth 1 -type d -name 'libsodium-*' | head -n1)
    (cd "$src" && autoreconf -fi >/dev/null 2>&1 && ./configure -q --host=x86_64-w64-mingw32 --prefix="$sodium" --disable-shared --enable-static \
        CC=x86_64-w64-mingw32-gcc-posix >/dev/null &&
        nice -n 10 make -s -j "$jobs" >/dev/null && make -s install >/dev/null)
    rm -rf "$work"
}
if [ ! -f "$sodium/lib/pkgconfig/libsodium.pc" ]; then
    mkdir -p /tmp/win
    build_sodium
fi

# The template vault is made by the codec of a build for this machine, from the same sources; the Linux
# program itself is built too when the suite runs, for the proof that both write the same files.
host_targets=(make-template)
[ "${RAVLEN_WINDOWS_TESTS:-1}" = 1 ] && host_targets+=(ravlen)
cmake -S "$root" -B "$host_build" -G Ninja ${RAVLEN_CMAKE_ARGS:-} >/dev/null
nice -n 10 cmake --build "$host_build" --target "${host_targets[@]}" -j "$jobs"

# The cross build. Its tests run under Wine through CMake's emulator setting. libsodium is static there.
export PKG_CONFIG_LIBDIR=$sodium/lib/pkgconfig
cmake -S "$root" -B "$build" -G Ninja \
    -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
    -DQT_MINGW_PREFIX="$qt" \
    -DSODIUM_MINGW_PREFIX="$sodium" \
    -DCMAKE_C_FLAGS=-DSODIUM_STATIC=1 -DCMAKE_CXX_FLAGS=-DSODIUM_STATIC=1 \
    -DCMAKE_PREFIX_PATH="$qt" \
    -DQT_HOST_PATH=/usr \
    -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake \
    -DCMAKE_CROSSCOMPILING_EMULATOR="$root/scripts/wine-test.sh" \
    -DRAVLEN_HOST_MAKE_TEMPLATE="$host_build/tools/make-template" \
    -DCMAKE_BUILD_TYPE=Release \
    ${RAVLEN_WINDOWS_CMAKE_ARGS:-} >/dev/null
nice -n 10 cmake --build "$build" -j "$jobs"
# Qt's own texts in Bulgarian (the standard buttons, the context menus) are looked for beside the
# program: Debian's translation is the same file for every system. The test programs live in the build's
# top folder.
mkdir -p "$build/translations"
cp /usr/share/qt6/translations/qtbase_bg.qm "$build/translations/"

# The folder a Windows user unpacks and starts ravlen.exe from: the program and the command-line vault
# tool, Qt and its plugins, the MinGW runtime, the template vault and the empty Users folder. Being writable and holding the template,
# it is used as the application folder as it stands (portable).
version=$(sed -n 's/^project(Ravlen VERSION \([0-9.]*\).*/\1/p' "$root/CMakeLists.txt")
dist=$build/dist/Ravlen
rm -rf "$build/dist"
mkdir -p "$dist/platforms" "$dist/styles" "$dist/translations" "$dist/Users"
cp "$build/app/ravlen.exe" "$build/app/ravlen-vault.exe" "$build/app/MatricaZaFiles.dat" "$dist/"
cp "$qt/bin/Qt6Core.dll" "$qt/bin/Qt6Gui.dll" "$qt/bin/Qt6Widgets.dll" "$dist/"
cp "$qt/plugins/platforms/qwindows.dll" "$dist/platforms/"
cp "$qt/plugins/styles/qwindowsvistastyle.dll" "$dist/styles/"
cp /usr/share/qt6/translations/qtbase_bg.qm "$dist/translations/"
cp "$mingw_runtime/libgcc_s_seh-1.dll" "$mingw_runtime/libstdc++-6.dll" "$mingw_libs/libwinpthread-1.dll" "$dist/"
x86_64-w64-mingw32-strip --strip-unneeded "$dist"/*.exe "$dist"/*.dll "$dist"/platforms/*.dll "$dist"/styles/*.dll
cp "$root/packaging/windows/README.txt" "$dist/"
zip_file=$build/Ravlen-$version-windows-x86_64.zip
rm -f "$zip_file"
(cd "$build/dist" && zip -qr -X "$zip_file" Ravlen)
echo "Windows package: $zip_file"

[ "${RAVLEN_WINDOWS_TESTS:-1}" = 1 ] || exit 0

# The suite under Wine: a Wine prefix of its own, and Qt's windows platform on a virtual display (Qt's
# offscreen platform on Windows never shows a window). The Qt and MinGW libraries are found through
# WINEPATH, the plugins through QT_PLUGIN_PATH.
export WINEPREFIX=$build/wine-prefix
export WINEDEBUG=-all
# No Mono or Gecko installer dialogs on the first start of the prefix.
export WINEDLLOVERRIDES="mscoree,mshtml="
export WINEPATH="Z:${qt//\//\\}\\bin;Z:${mingw_runtime//\//\\};Z:${mingw_libs//\//\\}"
export QT_PLUGIN_PATH="Z:${qt//\//\\}\\plugins"
display=""
for n in $(seq 90 120); do
    if [ ! -e "/tmp/.X$n-lock" ] && [ ! -e "/tmp/.X11-unix/X$n" ]; then
        display=":$n"
        break
    fi
done
Xvfb "$display" -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 &
xvfb_pid=$!
wm_pid=""
stop() {
    "${wine%/*}/wineserver" -k 2>/dev/null || true
    [ -z "$wm_pid" ] || kill "$wm_pid" 2>/dev/null || true
    kill "$xvfb_pid" 2>/dev/null || true
}
trap stop EXIT
export DISPLAY=$display
for _ in $(seq 50); do
    [ -e "/tmp/.X11-unix/X${display#:}" ] && break
    sleep 0.1
done
# Without a window manager nothing activates a window on the display: the suites that type into a window
# or watch it gain the focus need one, as a Windows desktop has.
openbox --sm-disable >/dev/null 2>&1 &
wm_pid=$!
timeout 300 "$wine" wineboot -i >/dev/null 2>&1 || true
# The package as a user meets it: unpacked into a folder of its own, started, worked by the keyboard, and
# leaving the same files as the Linux build. Then the suite, whose summary ends the run.
status=0
bash "$root/scripts/wine-proof.sh" "$zip_file" "$host_build/app/ravlen" || status=1
ctest --test-dir "$build" --output-on-failure -j "$jobs" --timeout 600 || status=1
exit $status
