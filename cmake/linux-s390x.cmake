# Cross-builds for big-endian s390x Linux with Debian's g++-s390x-linux-gnu;
# what it builds runs under qemu-user.
set(CMAKE_SYSTEM_PROCESSOR s390x)
set(VS_CROSS_TRIPLET s390x-linux-gnu)
set(VS_QEMU qemu-s390x)
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross-common.cmake)
