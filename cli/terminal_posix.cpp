// The controlling terminal during the dialogue.
//
// Signals are not caught. While the tool waits for the key, every signal
// that would end or stop the process is blocked, and the wait looks at the
// pending ones between short polls: it gives the terminal back first and
// then lets the very same signal through, with its default action. Nothing
// runs inside a signal handler, so no restore can be interrupted by
// another signal, stop the process halfway or be undone by a later one;
// and no new stop signal is ever generated after the restore, which would
// discard a SIGCONT sent in between.
#include "cli/terminal_posix.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

namespace {
// How often a wait looks at the pending signals: the most an ending or
// stopping signal waits for its turn.
constexpr int SIGNAL_TICK_MS = 100;
// After the answer: input is dropped until the terminal has been quiet for
// this long, but for no longer than the bound, so that a stuck key cannot
// keep the tool alive.
constexpr int QUIET_MS = 150;
constexpr int DRAIN_BOUND_MS = 2000;
// In the background with the stop signals ignored or discarded, the tool
// looks again for the foreground this often.
constexpr int BACKGROUND_TICK_MS = 200;

int tty_fd = -1;
struct termios saved_mode;
struct termios raw_mode;
bool in_raw_mode = false;
bool raw_mode_made = false;  // saved_mode and raw_mode hold a pair
sigset_t held;               // the signals blocked while waiting
sigset_t mask_before;

void sleep_ms(int ms)
{
    struct timespec pause = {ms / 1000, static_cast<long>(ms % 1000) * 1000000L};
    while (nanosleep(&pause, &pause) != 0 && errno == EINTR) {
    }
}

long long now_ms()
{
    struct timespec now = {};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<long long>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

bool in_foreground()
{
    return tcgetpgrp(tty_fd) == getpgrp();
}

// Signals whose default action neither ends nor stops the process, and
// those that cannot be blocked.
bool default_is_harmless(int signal_number)
{
    switch (signal_number) {
    case SIGKILL:
    case SIGSTOP:
    case SIGCHLD:
    case SIGCONT:
    case SIGURG:
    case SIGWINCH:
        return true;
    default:
#ifdef SIGINFO
        // BSD and macOS: a status request, ignored by default.
        return signal_number == SIGINFO;
#else
        return false;
#endif
    }
}

// Every signal that would end or stop the process with its default
// action, except those ignored or blocked when the tool started (nohup,
// trap ''), which stay as they were. Signals the C library keeps for itself
// are left out by sigaddset.
void collect_held_signals()
{
    sigemptyset(&held);
    for (int signal_number = 1; signal_number < NSIG; ++signal_number) {
        struct sigaction current = {};
        if (default_is_harmless(signal_number) || sigismember(&mask_before, signal_number) == 1 ||
            sigaction(signal_number, nullptr, &current) != 0 || current.sa_handler == SIG_IGN) {
            continue;
        }
        (void)sigaddset(&held, signal_number);
    }
}

// tcsetattr until it succeeds or the terminal is gone. SIGTTOU is blocked
// whenever this runs, so it never stops the process.
bool set_mode(int when, const struct termios& mode)
{
    for (;;) {
        if (tcsetattr(tty_fd, when, &mode) == 0) {
            return true;
        }
        if (errno != EINTR) {
            return false;
        }
    }
}

// Gives the terminal back as it was. Only while this process is in the
// foreground: otherwise another program owns it, and its mode with it (a
// job-control shell has already put its own back).
void give_terminal_back()
{
    if (in_raw_mode && in_foreground()) {
        (void)set_mode(TCSAFLUSH, saved_mode);
    }
    in_raw_mode = false;
}

bool same_mode(const struct termios& a, const struct termios& b)
{
    return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_lflag == b.c_lflag &&
           a.c_cc[VMIN] == b.c_cc[VMIN] && a.c_cc[VTIME] == b.c_cc[VTIME];
}

// Raw mode in the foreground. The mode to give back is the one the
// terminal has now, as the tool comes to the foreground; if that is still
// the tool's own raw mode (a shell that kept it over a stop), the one read
// before stays the one to give back.
void take_terminal()
{
    if (in_raw_mode || !in_foreground()) {
        return;
    }
    struct termios now = {};
    if (tcgetattr(tty_fd, &now) != 0) {
        return;
    }
    if (!raw_mode_made || !same_mode(now, raw_mode)) {
        saved_mode = now;
        raw_mode = now;
        raw_mode.c_lflag &= ~static_cast<tcflag_t>(ECHO | ICANON | ISIG | IEXTEN);
        raw_mode.c_iflag &= ~static_cast<tcflag_t>(IXON | ICRNL | INLCR | IGNCR | ISTRIP);
        raw_mode.c_cc[VMIN] = 1;
        raw_mode.c_cc[VTIME] = 0;
        raw_mode_made = true;
    }
    // TCSAFLUSH drops keys typed before: only a key pressed in answer to
    // the prompt counts.
    in_raw_mode = set_mode(TCSAFLUSH, raw_mode);
}

// Lets the pending signals through with their default actions: an ending
// one ends the process here, a stop stops it here until it is continued.
// While it is stopped nothing is held, so that an ending signal sent
// meanwhile ends it the moment it is continued, the terminal already given
// back.
void let_signals_through()
{
    (void)sigprocmask(SIG_SETMASK, &mask_before, nullptr);
    (void)sigprocmask(SIG_BLOCK, &held, nullptr);
}

// Acts on the held signals that are pending: the terminal first, then the
// signals themselves.
void handle_pending_signals()
{
    sigset_t pending;
    if (sigpending(&pending) != 0) {
        return;
    }
    for (int signal_number = 1; signal_number < NSIG; ++signal_number) {
        if (sigismember(&held, signal_number) == 1 && sigismember(&pending, signal_number) == 1) {
            give_terminal_back();
            let_signals_through();
            return;  // only a stop comes back here
        }
    }
}

// In the background the terminal is not the tool's to touch: it stops its
// process group as a job-control program does, so that the shell reports
// it stopped, and looks again when it is continued. Where the stop is
// ignored, or discarded (an orphaned process group), it looks again after
// a pause.
void wait_for_foreground(bool signals_held)
{
    while (!in_foreground()) {
        if (tcgetpgrp(tty_fd) < 0) {
            return;  // the terminal is gone; the read will tell
        }
        (void)kill(0, SIGTTIN);
        if (signals_held) {
            handle_pending_signals();
        }
        if (!in_foreground()) {
            sleep_ms(BACKGROUND_TICK_MS);
        }
    }
}

// The controlling terminal by its own name, so that the lock below is on
// this terminal's device and not on /dev/tty, which all terminals share.
int open_terminal()
{
    char name[256] = {};
    for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
        if (tcgetsid(fd) == getsid(0) && ttyname_r(fd, name, sizeof name) == 0) {
            const int opened = open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
            if (opened >= 0) {
                return opened;
            }
        }
    }
    return open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
}
}  // namespace

bool terminal_take_turn()
{
    tty_fd = open_terminal();
    if (tty_fd < 0) {
        return false;
    }
    wait_for_foreground(false);
    // One dialogue per terminal: a second copy waits here until the first
    // has ended, and so has given the terminal back. The lock lasts until
    // the process ends. A terminal that takes no lock does without.
    while (flock(tty_fd, LOCK_EX) != 0 && errno == EINTR) {
    }
    wait_for_foreground(false);
    return true;
}

void terminal_begin_wait()
{
    (void)sigprocmask(SIG_BLOCK, nullptr, &mask_before);
    collect_held_signals();
    (void)sigprocmask(SIG_BLOCK, &held, nullptr);
    in_raw_mode = false;
    raw_mode_made = false;
}

TerminalRead terminal_read_byte(int timeout_ms, unsigned char& byte)
{
    const long long deadline = timeout_ms < 0 ? -1 : now_ms() + timeout_ms;
    for (;;) {
        handle_pending_signals();
        wait_for_foreground(true);
        take_terminal();
        if (!in_raw_mode) {
            if (in_foreground()) {
                return TerminalRead::gone;  // the terminal refuses raw mode
            }
            continue;  // lost the foreground meanwhile
        }
        int wait = SIGNAL_TICK_MS;
        if (deadline >= 0) {
            const long long left = deadline - now_ms();
            if (left <= 0) {
                return TerminalRead::silence;
            }
            wait = left < wait ? static_cast<int>(left) : wait;
        }
        struct pollfd ready = {tty_fd, POLLIN, 0};
        const int polled = poll(&ready, 1, wait);
        if (polled < 0 && errno != EINTR) {
            return TerminalRead::gone;
        }
        if (polled <= 0) {
            continue;
        }
        const ssize_t got = read(tty_fd, &byte, 1);
        if (got == 1) {
            return TerminalRead::byte;
        }
        if (got == 0 || (errno != EINTR && errno != EAGAIN)) {
            return TerminalRead::gone;
        }
    }
}

void terminal_end_wait()
{
    if (in_raw_mode) {
        const long long bound = now_ms() + DRAIN_BOUND_MS;
        unsigned char dropped = 0;
        while (now_ms() < bound && terminal_read_byte(QUIET_MS, dropped) == TerminalRead::byte) {
        }
    }
    give_terminal_back();
    // Signals that arrived meanwhile take their course now, with the
    // terminal as it was.
    (void)sigprocmask(SIG_SETMASK, &mask_before, nullptr);
}
