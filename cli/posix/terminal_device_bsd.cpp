// macOS and the BSDs: /dev/tty opens the controlling terminal's own device,
// which fstat reports, and devname names.
#include "cli/posix/terminal_device.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>  // devname
#include <sys/stat.h>

bool terminal_device_path(int terminal_fd, char* path, std::size_t size)
{
    struct stat status = {};
    if (fstat(terminal_fd, &status) != 0 || !S_ISCHR(status.st_mode)) {
        return false;
    }
    const char* name = devname(status.st_rdev, S_IFCHR);
    if (name == nullptr || std::snprintf(path, size, "/dev/%s", name) <= 0) {
        errno = ENOENT;
        return false;
    }
    return true;
}
