# Cross-compiles for 64-bit ARM Linux (64-bit Raspberry Pi OS, aarch64)
# with Debian's cross compiler and its multiarch libraries:
#   apt-get install g++-aarch64-linux-gnu libsodium-dev:arm64
#   cmake -S . -B build/aarch64 -DCMAKE_TOOLCHAIN_FILE=cmake/aarch64-linux-gnu.cmake
# The tests (libgtest-dev:arm64, libgmock-dev:arm64, libvterm-dev:arm64)
# run under qemu-user (the qemu-user package).
set(TARV_CROSS_TRIPLET aarch64-linux-gnu)
set(TARV_CROSS_PROCESSOR aarch64)
set(TARV_CROSS_QEMU qemu-aarch64)
include(${CMAKE_CURRENT_LIST_DIR}/debian-cross.cmake)
