#!/usr/bin/env bash
# Installs the Debian packages a task needs: "run" (build and show the clock),
# "package" (build the packages) or "test" (every test, including the Windows
# program under Wine and the packages).
set -euo pipefail

run_packages=(
    cmake make g++
    libx11-dev libxcb1-dev libxkbcommon-dev pkg-config libx11-xcb-dev libxcb-randr0-dev libxcb-xinerama0-dev
    libwayland-dev wayland-protocols libdecor-0-dev libdecor-0-plugin-1-cairo
    xvfb xdotool x11-apps netpbm
    python3  # turns the icon PNGs into the X11 window's icon at build time
)
# The ARM programs: Debian's cross compilers and, through multiarch, the
# libraries of each ARM architecture.
arm_architectures=(arm64 armhf)
arm_packages=(g++-aarch64-linux-gnu g++-arm-linux-gnueabihf)
for arch in "${arm_architectures[@]}"; do
    arm_packages+=(libx11-dev:"$arch" libxcb1-dev:"$arch" libxkbcommon-dev:"$arch" libwayland-dev:"$arch"
        libdecor-0-dev:"$arch" libx11-xcb-dev:"$arch" libxcb-randr0-dev:"$arch" libxcb-xinerama0-dev:"$arch")
done
package_packages=(
    "${run_packages[@]}"
    git g++-mingw-w64-i686-posix dpkg-dev zip file
    "${arm_packages[@]}"
)
test_packages=(
    "${package_packages[@]}"
    lintian desktop-file-utils icoutils man-db
    libgtest-dev libbenchmark-dev
    x11-utils libfaketime openbox tzdata x11-xkb-utils xkb-data xserver-xephyr x11-xserver-utils xauth
    sway grim wtype weston cage xwayland
    dclock strace
    clang
    g++-mingw-w64-i686-posix g++-mingw-w64-x86-64-posix
    wine wine32:i386 wine64 qemu-user-static
    g++-i686-linux-gnu
)
# The desktops most people run, for their tests only: GNOME's and KDE Plasma's
# compositors on Wayland and their window managers on X11, the D-Bus the tests
# speak to them through (with the system's python3), and the tool that sets
# KDE's scales, which runs on Wayland through Qt's plugin.
test_packages+=(mutter gnome-shell kwin-wayland kwin-x11 kwin-style-breeze dbus-daemon python3-gi)
# Debian 12 has them for Qt 5, 13 for Qt 6 (testing, without a version, too).
debian_version=$(. /etc/os-release && echo "${VERSION_ID:-}")
if [ "${debian_version%%.*}" = 12 ]; then
    test_packages+=(libkf5screen-bin qtwayland5)
else
    test_packages+=(libkscreen-bin qt6-wayland)
fi
# The ARM programs run under the emulator in their tests, and their installed
# package draws its title bar with its own architecture's plugin.
for arch in "${arm_architectures[@]}"; do
    test_packages+=(libgtest-dev:"$arch" libfaketime:"$arch" libstdc++6:"$arch" libdecor-0-plugin-1-cairo:"$arch")
done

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
    for package in "${missing[@]}"; do
        arch=${package##*:}
        if [ "$arch" != "$package" ] && ! dpkg --print-foreign-architectures | grep -qx "$arch"; then
            "${sudo[@]}" dpkg --add-architecture "$arch"
        fi
    done
    "${sudo[@]}" apt-get -o DPkg::Lock::Timeout=900 update -qq
    DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get -o DPkg::Lock::Timeout=900 install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi

if [ "$1" = test ]; then
    "${sudo[@]}" "$(dirname "$0")/emulate-i386.sh"
    "${sudo[@]}" "$(dirname "$0")/emulate-arm.sh"
fi
exit 0
