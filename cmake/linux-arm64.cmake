# The Linux program for 64-bit ARM (Debian arm64: Raspberry Pi OS 64-bit).
set(CROSS_PROCESSOR aarch64)
set(CROSS_TRIPLET aarch64-linux-gnu)
set(CROSS_QEMU aarch64)
set(CROSS_DEBIAN_ARCH arm64)
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)
