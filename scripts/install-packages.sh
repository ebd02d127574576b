#!/usr/bin/env bash
# Installs the Debian packages a task needs: "run" (build and show the clock),
# "package" (build the packages) or "test" (every test, including the Windows
# program under Wine and the packages).
set -euo pipefail

run_packages=(
    cmake make g++
    libx11-dev libxcb1-dev libxkbcommon-dev pkg-config
    libwayland-dev wayland-protocols
    xvfb xdotool x11-apps netpbm
)
package_packages=(
    "${run_packages[@]}"
    git g++-mingw-w64-i686-posix dpkg-dev zip
)
test_packages=(
    "${package_packages[@]}"
    lintian desktop-file-utils icoutils man-db
    libgtest-dev libbenchmark-dev python3
    x11-utils libfaketime openbox tzdata x11-xkb-utils xkb-data
    sway grim wtype
    dclock
    clang
    g++-mingw-w64-i686-posix g++-mingw-w64-x86-64-posix
    wine wine32:i386 wine64 qemu-user-static
)

case "${1:-}" in
run) packages=("${run_packages[@]}") ;;
package) packages=("${package_packages[@]}") ;;
test) packages=("${test_packages[@]}") ;;
*) echo "usage: $0 run|package|test" >&2; exit 2 ;;
esac

sudo=()
[ "$(id -u)" -eq 0 ] || sudo=(sudo)

missing=()
for package in "${packages[@]}"; do
    dpkg-query -W -f '${Status}\n' "$package" 2>/dev/null | grep -q '^install ok installed$' || missing+=("$package")
done
if [ ${#missing[@]} -gt 0 ]; then
    echo "Installing: ${missing[*]}"
    if [[ " ${missing[*]} " == *":i386 "* ]] && ! dpkg --print-foreign-architectures | grep -qx i386; then
        "${sudo[@]}" dpkg --add-architecture i386
    fi
    "${sudo[@]}" apt-get update -qq
    DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi

[ "$1" = test ] && "${sudo[@]}" "$(dirname "$0")/emulate-i386.sh"
exit 0
