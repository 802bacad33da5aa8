// Linux: /dev/tty reports itself to fstat; TIOCGDEV names the device behind
// it, and the device's name follows from its numbers.
#include "cli/posix/terminal_device.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <sys/ioctl.h>
#include <sys/sysmacros.h>
#include <sys/types.h>
#include <unistd.h>

namespace {
// Unix 98 ptys take majors 136 to 143, 256 minors each.
constexpr unsigned int FIRST_PTY_MAJOR = 136;
constexpr unsigned int LAST_PTY_MAJOR = 143;

// /dev/pts/N for a pty; the name sysfs gives under /dev for another
// terminal (a console, a serial line).
bool device_path(dev_t device, char* path, std::size_t size)
{
    const unsigned int major_number = major(device);
    if (major_number >= FIRST_PTY_MAJOR && major_number <= LAST_PTY_MAJOR) {
        const unsigned int index = (major_number - FIRST_PTY_MAJOR) * 256 + minor(device);
        return std::snprintf(path, size, "/dev/pts/%u", index) > 0;
    }
    char link[64];
    char target[PATH_MAX];
    if (std::snprintf(link, sizeof link, "/sys/dev/char/%u:%u", major_number, minor(device)) <= 0) {
        return false;
    }
    const ssize_t length = readlink(link, target, sizeof target - 1);
    if (length <= 0) {
        return false;
    }
    target[length] = '\0';
    const char* name = std::strrchr(target, '/');
    return std::snprintf(path, size, "/dev/%s", name != nullptr ? name + 1 : target) > 0;
}
}  // namespace

bool terminal_device_path(int terminal_fd, char* path, std::size_t size)
{
    unsigned int number = 0;
    if (ioctl(terminal_fd, TIOCGDEV, &number) != 0) {
        return false;
    }
    if (!device_path(static_cast<dev_t>(number), path, size)) {
        errno = ENOENT;
        return false;
    }
    return true;
}
