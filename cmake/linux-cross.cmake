# Cross build of the Linux program for another Debian architecture, named by
# the including toolchain file: Debian's cross compiler for its triplet, and
# that architecture's libraries installed through multiarch
# (dpkg --add-architecture, then the -dev packages as PACKAGE:ARCH).
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR ${CROSS_PROCESSOR})
set(CMAKE_LIBRARY_ARCHITECTURE ${CROSS_TRIPLET})

set(CMAKE_C_COMPILER ${CROSS_TRIPLET}-gcc)
set(CMAKE_CXX_COMPILER ${CROSS_TRIPLET}-g++)

# The target's .pc files only. Programs they name, such as wayland-scanner,
# come from Multi-Arch: foreign packages and so are the build machine's own.
set(ENV{PKG_CONFIG_LIBDIR} /usr/lib/${CROSS_TRIPLET}/pkgconfig:/usr/share/pkgconfig)
set(ENV{PKG_CONFIG_PATH} "")

# The tests' programs run under qemu's user emulation.
set(CMAKE_CROSSCOMPILING_EMULATOR /usr/bin/qemu-${CROSS_QEMU}-static)

# CPack would otherwise name the build machine's architecture.
set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE ${CROSS_DEBIAN_ARCH})
