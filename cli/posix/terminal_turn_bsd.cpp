// macOS and the BSDs: the turn is an flock on the terminal device, opened
// by its own name, which the device number behind a standard descriptor on
// the terminal gives (devname). A user who may not open the terminal by
// name goes without the turn.
#include "cli/posix/terminal_turn.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <initializer_list>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
int turn_fd = -1;

bool terminal_device(int terminal_fd, dev_t& device)
{
    struct stat dev_tty = {};
    const bool have_dev_tty = stat("/dev/tty", &dev_tty) == 0;
    const pid_t group = tcgetpgrp(terminal_fd);
    for (int fd : {terminal_fd, STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}) {
        struct stat status = {};
        if (fstat(fd, &status) == 0 && S_ISCHR(status.st_mode) &&
            !(have_dev_tty && status.st_rdev == dev_tty.st_rdev) && isatty(fd) == 1 &&
            group != -1 && tcgetpgrp(fd) == group) {
            device = status.st_rdev;
            return true;
        }
    }
    return false;
}
}  // namespace

TurnTaken take_terminal_turn(int terminal_fd)
{
    if (turn_fd >= 0) {
        return TurnTaken::held;
    }
    dev_t device = 0;
    const char* name = terminal_device(terminal_fd, device) ? devname(device, S_IFCHR) : nullptr;
    char path[64];
    if (name == nullptr || std::snprintf(path, sizeof path, "/dev/%s", name) <= 0) {
        return TurnTaken::no_lock;
    }
    const int fd = open(path, O_RDONLY | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        return TurnTaken::no_lock;
    }
    if (flock(fd, LOCK_EX | LOCK_NB) == 0) {
        turn_fd = fd;
        return TurnTaken::held;
    }
    const int error = errno;
    (void)close(fd);
    return error == EWOULDBLOCK || error == EINTR ? TurnTaken::busy : TurnTaken::no_lock;
}

void yield_terminal_turn()
{
    if (turn_fd >= 0) {
        (void)close(turn_fd);
        turn_fd = -1;
    }
}
