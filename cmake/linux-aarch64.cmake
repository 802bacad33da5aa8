# Cross-builds for 64-bit ARM Linux with Debian's g++-aarch64-linux-gnu; what
# it builds runs under qemu-user.
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(VS_CROSS_TRIPLET aarch64-linux-gnu)
set(VS_QEMU qemu-aarch64)
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross-common.cmake)
