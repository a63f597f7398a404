# What the two ARM toolchain files share: Debian's cross compiler for
# TARV_CROSS_TRIPLET, the libraries of that architecture from Debian's
# multiarch packages (/usr/lib/<triplet>, headers in /usr/include), their
# pkg-config files, and qemu-user to run the built tests on this machine.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR ${TARV_CROSS_PROCESSOR})
set(CMAKE_C_COMPILER ${TARV_CROSS_TRIPLET}-gcc)
set(CMAKE_CXX_COMPILER ${TARV_CROSS_TRIPLET}-g++)
set(CMAKE_LIBRARY_ARCHITECTURE ${TARV_CROSS_TRIPLET})

# Programs are the build machine's; libraries, headers and CMake packages
# the target's (the multiarch directories under /usr, never the build
# machine's own /usr/lib/x86_64-linux-gnu).
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(ENV{PKG_CONFIG_LIBDIR} /usr/lib/${TARV_CROSS_TRIPLET}/pkgconfig:/usr/share/pkgconfig)
set(ENV{PKG_CONFIG_PATH} "")

# The built tests run under qemu-user with the target's loader and
# libraries from Debian's multiarch packages (libc6, libstdc++6 and libvterm0
# of that architecture), found where a system of that architecture keeps
# them. (Not the cross compiler's own copies through qemu's -L: under
# qemu 7.2 a child forked there never runs.)
set(CMAKE_CROSSCOMPILING_EMULATOR ${TARV_CROSS_QEMU})
