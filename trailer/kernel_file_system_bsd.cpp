// macOS, FreeBSD, OpenBSD and DragonFly name each file system in fstatfs.
#include "trailer/kernel_file_system.h"

#include <sys/mount.h>
#include <sys/param.h>

#include "trailer/kernel_file_system_names.h"

bool on_kernel_file_system(int fd)
{
    struct statfs info = {};
    if (fstatfs(fd, &info) != 0) {
        return true;  // unknown: not trusted with a write
    }
    return is_kernel_file_system_name(info.f_fstypename);
}
