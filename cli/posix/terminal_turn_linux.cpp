// Linux: the turn is a name in the abstract socket namespace, bound by the
// copy that holds it: one name per terminal device, reachable by every
// user, gone with the socket however the copy ends.
#include "cli/posix/terminal_turn.h"

#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <initializer_list>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <unistd.h>

namespace {
int turn_socket = -1;

// /dev/tty, which stands for each process's own terminal.
bool is_dev_tty(dev_t device)
{
    return major(device) == 5 && minor(device) == 0;
}

// The terminal device behind `terminal_fd`. A descriptor opened through
// /dev/tty reports /dev/tty to fstat; TIOCGDEV reports the device behind
// it. Where the kernel or an emulator has no TIOCGDEV, a standard
// descriptor on the same terminal may still tell.
bool terminal_device(int terminal_fd, dev_t& device)
{
    unsigned int number = 0;
    if (ioctl(terminal_fd, TIOCGDEV, &number) == 0) {
        device = static_cast<dev_t>(number);
        return true;
    }
    const pid_t group = tcgetpgrp(terminal_fd);
    for (int fd : {terminal_fd, STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}) {
        struct stat status = {};
        if (fstat(fd, &status) == 0 && S_ISCHR(status.st_mode) && !is_dev_tty(status.st_rdev) &&
            isatty(fd) == 1 && tcgetpgrp(fd) == group && group != -1) {
            device = status.st_rdev;
            return true;
        }
    }
    return false;
}
}  // namespace

TurnTaken take_terminal_turn(int terminal_fd)
{
    if (turn_socket >= 0) {
        return TurnTaken::held;
    }
    dev_t device = 0;
    if (!terminal_device(terminal_fd, device)) {
        return TurnTaken::no_lock;
    }
    struct sockaddr_un address = {};
    address.sun_family = AF_UNIX;
    // Abstract: the name starts with a NUL byte and names no file.
    const int length = std::snprintf(address.sun_path + 1, sizeof address.sun_path - 1,
                                     "VolumeSalvager-terminal-%x:%x", major(device), minor(device));
    if (length <= 0) {
        return TurnTaken::no_lock;
    }
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        return TurnTaken::no_lock;
    }
    const auto size = static_cast<socklen_t>(offsetof(struct sockaddr_un, sun_path) + 1 +
                                             static_cast<std::size_t>(length));
    if (bind(fd, reinterpret_cast<const struct sockaddr*>(&address), size) == 0) {
        turn_socket = fd;
        return TurnTaken::held;
    }
    const int error = errno;
    (void)close(fd);
    return error == EADDRINUSE ? TurnTaken::busy : TurnTaken::no_lock;
}

void yield_terminal_turn()
{
    if (turn_socket >= 0) {
        (void)close(turn_socket);
        turn_socket = -1;
    }
}
