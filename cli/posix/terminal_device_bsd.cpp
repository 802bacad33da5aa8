// macOS and the BSDs: /dev/tty opens the controlling terminal's own device,
// which fstat reports, and devname names.
#include "cli/posix/terminal_device.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

int open_terminal_device(int terminal_fd)
{
    struct stat status = {};
    if (fstat(terminal_fd, &status) != 0 || !S_ISCHR(status.st_mode)) {
        return -1;
    }
    const char* name = devname(status.st_rdev, S_IFCHR);
    char path[64];
    if (name == nullptr || std::snprintf(path, sizeof path, "/dev/%s", name) <= 0) {
        errno = ENOENT;
        return -1;
    }
    const int fd = open(path, O_RDWR | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        return -1;
    }
    // tcgetpgrp answers only on the caller's own controlling terminal.
    const pid_t group = tcgetpgrp(terminal_fd);
    if (group == -1 || tcgetpgrp(fd) != group) {
        (void)close(fd);
        errno = ENOENT;
        return -1;
    }
    return fd;
}
