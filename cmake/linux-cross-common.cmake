# What the Linux cross toolchain files share: Debian's cross compiler for
# VS_CROSS_TRIPLET, and qemu-user's VS_QEMU to run what it builds, both set
# by the file that includes this one.
set(CMAKE_SYSTEM_NAME Linux)

set(CMAKE_CXX_COMPILER ${VS_CROSS_TRIPLET}-g++)
set(CMAKE_FIND_ROOT_PATH /usr/${VS_CROSS_TRIPLET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)

# Test programs, and the tool they start, run on this machine under the
# emulator, with the target's C library.
set(CMAKE_CROSSCOMPILING_EMULATOR ${VS_QEMU};-L;/usr/${VS_CROSS_TRIPLET})
