// macOS and the BSDs name each file system in fstatfs.
#include "trailer/kernel_file_system.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <sys/mount.h>
#include <sys/param.h>

namespace {
constexpr const char* KERNEL_FILE_SYSTEMS[] = {"procfs",  "linprocfs", "linsysfs", "devfs",
                                               "fdescfs", "kernfs",    "ptyfs",    "mqueuefs"};
}  // namespace

bool on_kernel_file_system(int fd)
{
    struct statfs info = {};
    if (fstatfs(fd, &info) != 0) {
        return true;  // unknown: not trusted with a write
    }
    return std::any_of(
        std::begin(KERNEL_FILE_SYSTEMS), std::end(KERNEL_FILE_SYSTEMS),
        [&info](const char* kernel) { return std::strcmp(info.f_fstypename, kernel) == 0; });
}
