#!/usr/bin/env bash
# Builds the packages of the current commit into dist/: the Debian package of
# the Linux program, the zip of the 32-bit Windows program, and SHA256SUMS.
# Two runs on the same commit give the same bytes, in whatever folder.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-packages.sh package
umask 022
export SOURCE_DATE_EPOCH=${SOURCE_DATE_EPOCH:-$(git log -1 --format=%ct)}
export TZ=UTC LC_ALL=C.UTF-8  # zip entries keep local time
jobs=$(nproc)
version=$(sed -n 's/^project(binclock VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
deb=binclock-desktop_${version}_$(dpkg --print-architecture).deb
zip=binclock-${version}-win32.zip
symbols=binclock-${version}-win32.exe.debug  # the zip's program is stripped: its symbols

# Release builds of the program alone, in folders of their own.
build() {  # folder, more configure arguments...
    local folder=$1
    shift
    cmake -S . -B "$folder" -DCMAKE_BUILD_TYPE=Release -DBINCLOCK_TESTS=OFF -DBINCLOCK_BENCH=OFF "$@" >/dev/null
    cmake --build "$folder" -j"$jobs" >/dev/null
}

# The Linux program with Debian's hardening flags, as Debian's own packages are built.
export DEB_BUILD_MAINT_OPTIONS=hardening=+all
build build/package/linux -DCMAKE_CXX_FLAGS="$(dpkg-buildflags --get CPPFLAGS) $(dpkg-buildflags --get CXXFLAGS)" \
    -DCMAKE_EXE_LINKER_FLAGS="$(dpkg-buildflags --get LDFLAGS)"
(cd build/package/linux && cpack >/dev/null)

build build/package/win32 -DCMAKE_TOOLCHAIN_FILE="$PWD/cmake/mingw-i686.cmake"
stage=build/package/win32/zip
rm -rf "$stage"
cmake --install build/package/win32 --prefix "$stage" >/dev/null
chmod 755 "$stage" "$stage/binclock.exe"
chmod 644 "$stage/README.txt" "$stage/LICENSE.txt"
touch --date="@$SOURCE_DATE_EPOCH" "$stage" "$stage"/*

mkdir -p dist
rm -f dist/*.deb dist/*.zip dist/*.debug dist/SHA256SUMS
cp "build/package/linux/$deb" dist/
rm -f "build/package/win32/$zip"
# Members in a fixed order; -X leaves out owner and access times.
(cd "$stage" && zip -X -9 -q "../$zip" binclock.exe README.txt LICENSE.txt)
cp "build/package/win32/$zip" dist/
install -m 644 build/package/win32/binclock.exe.debug "dist/$symbols"
(cd dist && sha256sum -- "$deb" "$zip" "$symbols" > SHA256SUMS)
ls -l dist
