// NetBSD has no fstatfs; fstatvfs names each file system instead.
#include "trailer/kernel_file_system.h"

#include <sys/statvfs.h>

#include "trailer/kernel_file_system_names.h"

bool on_kernel_file_system(int fd)
{
    struct statvfs info = {};
    if (fstatvfs(fd, &info) != 0) {
        return true;  // unknown: not trusted with a write
    }
    return is_kernel_file_system_name(info.f_fstypename);
}
