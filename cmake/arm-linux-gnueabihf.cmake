# Cross-compiles for 32-bit ARM Linux with hardware floating point (32-bit
# Raspberry Pi OS, armhf) with Debian's cross compiler and its multiarch
# libraries:
#   apt-get install g++-arm-linux-gnueabihf libsodium-dev:armhf
#   cmake -S . -B build/armhf -DCMAKE_TOOLCHAIN_FILE=cmake/arm-linux-gnueabihf.cmake
# The tests (libgtest-dev:armhf, libgmock-dev:armhf, libvterm-dev:armhf)
# run under qemu-user (the qemu-user package).
set(TARV_CROSS_TRIPLET arm-linux-gnueabihf)
set(TARV_CROSS_PROCESSOR armhf)
set(TARV_CROSS_QEMU qemu-arm)
include(${CMAKE_CURRENT_LIST_DIR}/debian-cross.cmake)
