# Cross-builds for 32-bit x86 Linux with Debian's g++-i686-linux-gnu; what it
# builds runs under qemu-user.
set(CMAKE_SYSTEM_PROCESSOR i686)
set(VS_CROSS_TRIPLET i686-linux-gnu)
set(VS_QEMU qemu-i386)
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross-common.cmake)
