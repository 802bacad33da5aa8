// Files that a kernel makes up rather than stores: process and device
// information, hardware registers, control knobs. They hold no volume, and
// writing one can change how the machine runs. One implementation per
// system: kernel_file_system_linux.cpp, kernel_file_system_bsd.cpp,
// kernel_file_system_netbsd.cpp.
#pragma once

// True when the open file `fd` lies on such a pseudo file system, or when
// its file system cannot be told at all.
bool on_kernel_file_system(int fd);
