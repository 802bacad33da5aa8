// The terminal's turn: a record lock on the terminal device (why it holds:
// terminal_turn.h).
#include "cli/posix/terminal_turn.h"

#include <cerrno>
#include <climits>
#include <fcntl.h>
#include <initializer_list>
#include <sys/stat.h>
#include <unistd.h>

#include "cli/messages.h"
#include "cli/posix/terminal_device.h"

namespace {
struct TerminalTurn {
    bool held = false;
    int lock_fd = -1;     // the descriptor the lock is held through, or -1
    bool opened = false;  // lock_fd was opened for the turn, and is closed with it
    const char* unavailable = NO_TURN_NO_DEVICE;
};
TerminalTurn turn;

// A standard descriptor of the controlling terminal's own device (not
// /dev/tty, which every terminal shares), open for writing as a write lock
// needs; -1 when there is none.
int standard_descriptor_on(int terminal_fd)
{
    struct stat dev_tty = {};
    const bool have_dev_tty = stat("/dev/tty", &dev_tty) == 0;
    const pid_t group = tcgetpgrp(terminal_fd);
    for (int fd : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}) {
        struct stat status = {};
        const int flags = fcntl(fd, F_GETFL);
        // tcgetpgrp answers only on the caller's own controlling terminal.
        if (group != -1 && fstat(fd, &status) == 0 && S_ISCHR(status.st_mode) &&
            !(have_dev_tty && status.st_rdev == dev_tty.st_rdev) && tcgetpgrp(fd) == group &&
            flags != -1 && (flags & O_ACCMODE) != O_RDONLY) {
            return fd;
        }
    }
    return -1;
}

// The controlling terminal's own device, opened by its name; -1 (errno
// tells) when it cannot be named or opened, or when what opened is not
// this process's controlling terminal (a device of the same numbers in a
// container's devpts instance).
int open_terminal_device(int terminal_fd)
{
    char path[PATH_MAX];
    if (!terminal_device_path(terminal_fd, path, sizeof path)) {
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

void let_go_of(int fd, bool opened)
{
    if (opened) {
        (void)close(fd);
    }
}

// The lock held by a process of this session: a copy asking at this
// terminal. A lock held from outside (another terminal, another PID
// namespace, which shows as 0) is passed over.
bool held_by_this_session(pid_t holder)
{
    return holder > 0 && getsid(holder) == getsid(0);
}
}  // namespace

TurnTaken take_terminal_turn(int terminal_fd, pid_t& holder)
{
    holder = 0;
    if (turn.held) {
        return TurnTaken::held;
    }
    bool opened = false;
    int fd = standard_descriptor_on(terminal_fd);
    if (fd < 0) {
        fd = open_terminal_device(terminal_fd);
        if (fd < 0) {
            turn.unavailable =
                errno == EMFILE || errno == ENFILE ? NO_TURN_NO_DESCRIPTOR : NO_TURN_NO_DEVICE;
            return TurnTaken::unavailable;
        }
        opened = true;
    }
    struct flock whole = {};
    whole.l_type = F_WRLCK;
    whole.l_whence = SEEK_SET;
    if (fcntl(fd, F_SETLK, &whole) == 0) {
        turn = {true, fd, opened, nullptr};
        return TurnTaken::held;
    }
    if (errno != EACCES && errno != EAGAIN) {
        let_go_of(fd, opened);
        turn.unavailable = NO_TURN_NO_LOCK;
        return TurnTaken::unavailable;
    }
    struct flock probe = whole;
    const bool known = fcntl(fd, F_GETLK, &probe) == 0;
    let_go_of(fd, opened);
    if (known && probe.l_type != F_UNLCK && !held_by_this_session(probe.l_pid)) {
        turn = {true, -1, false, nullptr};  // nobody here holds it: no copy to wait for
        return TurnTaken::held;
    }
    holder = known && probe.l_type != F_UNLCK ? probe.l_pid : 0;
    return TurnTaken::busy;  // given up meanwhile, or held here: look again
}

const char* terminal_turn_unavailable_reason()
{
    return turn.unavailable;
}

void yield_terminal_turn()
{
    if (!turn.held) {
        return;
    }
    if (turn.lock_fd >= 0) {
        struct flock whole = {};
        whole.l_type = F_UNLCK;
        whole.l_whence = SEEK_SET;
        (void)fcntl(turn.lock_fd, F_SETLK, &whole);
        let_go_of(turn.lock_fd, turn.opened);
    }
    turn = {false, -1, false, turn.unavailable};
}
