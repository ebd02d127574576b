# The Linux program for 32-bit ARM with hardware floating point (Debian armhf:
# Raspberry Pi OS 32-bit).
set(CROSS_PROCESSOR arm)
set(CROSS_TRIPLET arm-linux-gnueabihf)
set(CROSS_QEMU arm)
set(CROSS_DEBIAN_ARCH armhf)
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)
