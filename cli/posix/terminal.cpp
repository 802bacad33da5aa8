// The controlling terminal's side of the dialogue: each function observes
// or does one thing and reports; the dialogue (cli/dialogue/
// terminal_dialogue.h) decides, and cli/posix/console.cpp owns it.
//
// Signals are not caught. While the dialogue lasts, every signal that would
// end or stop the process is blocked, and the dialogue looks at the pending
// ones between short waits: it gives the terminal back first and then lets
// the very same signal through, with its default action. Nothing runs
// inside a signal handler, so no restore can be interrupted by another
// signal or stop the process halfway. SIGTTOU is among the held signals, so
// putting the mode back never stops the process, in the foreground or not.
#include "cli/posix/terminal.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <initializer_list>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/select.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include "cli/dialogue/dialogue_timing.h"
#include "cli/messages.h"
#include "cli/posix/signal_range.h"
#include "cli/posix/terminal_turn.h"

namespace {
// Everything the terminal's side knows, in one place.
struct PosixTerminal {
    int fd = -1;
    struct termios saved = {};  // the mode to give back
    struct termios raw = {};    // the tool's own raw mode
    struct termios found = {};  // the mode read last
    struct termios left = {};   // what the last set of raw mode left (a terminal may take part)
    bool left_known = false;
    bool raw_made = false;  // saved and raw hold a pair
    sigset_t held = {};     // the signals that end or stop the process, held
    sigset_t blocked = {};  // blocked while the dialogue lasts: those, and SIGCONT
    sigset_t mask_before = {};
    struct sigaction continue_before = {};  // SIGCONT's action when the tool started
    bool continue_changed = false;          // SIGCONT was ignored, and is not for now
    bool can_stop = false;  // SIGTTIN neither ignored nor blocked: a background read stops the copy
    bool opened = false;    // the open was tried
    int open_error = 0;     // why the open failed
    bool told_waiting = false;  // standard error has said whose turn this copy waits for
};

PosixTerminal terminal;

void sleep_ms(int ms)
{
    struct timespec left = {ms / 1000, static_cast<long>(ms % 1000) * 1000000L};
    while (nanosleep(&left, &left) != 0 && errno == EINTR) {
    }
}

long long now_ms()
{
    struct timespec now = {};
    (void)clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<long long>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

bool same_mode(const struct termios& a, const struct termios& b)
{
    return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_lflag == b.c_lflag &&
           a.c_cc[VMIN] == b.c_cc[VMIN] && a.c_cc[VTIME] == b.c_cc[VTIME];
}

struct termios raw_from(const struct termios& mode)
{
    struct termios raw = mode;
    raw.c_lflag &= ~static_cast<tcflag_t>(ECHO | ICANON | ISIG | IEXTEN);
    raw.c_iflag &= ~static_cast<tcflag_t>(IXON | ICRNL | INLCR | IGNCR | ISTRIP);
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    return raw;
}

// TCSANOW: a mode change never waits for output to drain, which a paused
// terminal would make wait for ever.
bool set_mode(const struct termios& mode)
{
    for (;;) {
        if (tcsetattr(terminal.fd, TCSANOW, &mode) == 0) {
            return true;
        }
        if (errno != EINTR) {
            return false;
        }
    }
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
        return signal_is_status_request(signal_number);
    }
}

bool is_stop(int signal_number)
{
    return signal_number == SIGTSTP || signal_number == SIGTTIN || signal_number == SIGTTOU;
}

bool ignored(int signal_number)
{
    struct sigaction current = {};
    return sigaction(signal_number, nullptr, &current) != 0 || current.sa_handler == SIG_IGN;
}

// Every signal that would end or stop the process with its default action,
// except those ignored or blocked when the tool started (nohup, trap ''),
// which stay as they were. Signals the C library keeps for itself are left
// out by sigaddset.
void hold_signals()
{
    (void)sigprocmask(SIG_BLOCK, nullptr, &terminal.mask_before);
    (void)sigemptyset(&terminal.held);
    for (int signal_number = 1; signal_number <= highest_signal_number(); ++signal_number) {
        if (default_is_harmless(signal_number) ||
            sigismember(&terminal.mask_before, signal_number) == 1 || ignored(signal_number)) {
            continue;
        }
        (void)sigaddset(&terminal.held, signal_number);
    }
    terminal.can_stop = sigismember(&terminal.held, SIGTTIN) == 1;
    // SIGCONT cannot keep a stopped process stopped, blocked, ignored or
    // not; held pending, it tells that the copy was stopped by SIGSTOP,
    // which cannot be held, and continued. It is blocked and watched even
    // when the tool started with it ignored (trap '' CONT) or blocked: an
    // ignored signal may be discarded rather than kept pending, so it takes
    // its default action, which does nothing to a running process, until
    // the give-back. A continue is then always seen.
    terminal.blocked = terminal.held;
    (void)sigaddset(&terminal.blocked, SIGCONT);
    if (sigaction(SIGCONT, nullptr, &terminal.continue_before) == 0 &&
        terminal.continue_before.sa_handler == SIG_IGN) {
        struct sigaction by_default = {};
        by_default.sa_handler = SIG_DFL;
        (void)sigemptyset(&by_default.sa_mask);
        terminal.continue_changed = sigaction(SIGCONT, &by_default, nullptr) == 0;
    }
    (void)sigprocmask(SIG_BLOCK, &terminal.blocked, nullptr);
}

void hold_again()
{
    (void)sigprocmask(SIG_BLOCK, &terminal.blocked, nullptr);
}

PendingSignal pending_signal(const sigset_t& pending)
{
    PendingSignal found = PendingSignal::none;
    for (int signal_number = 1; signal_number <= highest_signal_number(); ++signal_number) {
        if (sigismember(&terminal.held, signal_number) == 1 &&
            sigismember(&pending, signal_number) == 1) {
            if (!is_stop(signal_number)) {
                return PendingSignal::ending;
            }
            found = PendingSignal::stop;
        }
    }
    return found;
}

bool continue_pending()
{
    sigset_t pending;
    return sigpending(&pending) == 0 && sigismember(&pending, SIGCONT) == 1;
}

// Takes a pending continue off without unblocking SIGCONT, which stays
// blocked for a parent that blocked it.
void take_continue()
{
    sigset_t continue_only;
    (void)sigemptyset(&continue_only);
    (void)sigaddset(&continue_only, SIGCONT);
    int taken = 0;
    (void)sigwait(&continue_only, &taken);
}

TerminalView look(void* /*context*/)
{
    TerminalView view = {};
    const pid_t group = tcgetpgrp(terminal.fd);
    view.present = group >= 0;
    view.foreground = view.present && group == getpgrp();
    struct termios now = {};
    view.mode_known = tcgetattr(terminal.fd, &now) == 0;
    view.holds_raw_mode = view.mode_known && terminal.raw_made && same_mode(now, terminal.raw);
    view.holds_part_of_raw =
        view.mode_known && terminal.left_known && same_mode(now, terminal.left);
    sigset_t pending;
    if (sigpending(&pending) != 0) {
        (void)sigemptyset(&pending);
    }
    view.pending = pending_signal(pending);
    view.continued = sigismember(&pending, SIGCONT) == 1;
    if (view.continued) {
        take_continue();
    }
    return view;
}

// Writes all of `bytes` to `fd`; false when they could not all be written.
bool write_whole(int fd, const char* bytes, std::size_t length)
{
    while (length > 0) {
        const ssize_t written = write(fd, bytes, length);
        if (written > 0) {
            bytes += written;
            length -= static_cast<std::size_t>(written);
        } else if (written == 0 || errno != EINTR) {
            return false;
        }
    }
    return true;
}

// Standard error says once, at the first wait, which process holds the
// turn, so that a copy whose prompt does not show is never a mystery.
void tell_waiting_for(pid_t holder)
{
    if (terminal.told_waiting || holder <= 0) {
        return;
    }
    terminal.told_waiting = true;
    char line[sizeof TURN_WAIT_BEFORE + sizeof TURN_WAIT_AFTER + 24];
    const int length = std::snprintf(line, sizeof line, "%s%ld%s", TURN_WAIT_BEFORE,
                                     static_cast<long>(holder), TURN_WAIT_AFTER);
    if (length > 0 && static_cast<std::size_t>(length) < sizeof line) {
        (void)write_whole(STDERR_FILENO, line, static_cast<std::size_t>(length));
    }
}

TurnAnswer take_turn(void* /*context*/)
{
    pid_t holder = 0;
    switch (take_terminal_turn(terminal.fd, holder)) {
    case TurnTaken::held:
        return TurnAnswer::held;
    case TurnTaken::busy:
        tell_waiting_for(holder);
        return TurnAnswer::busy;
    case TurnTaken::unavailable:
        break;
    }
    return TurnAnswer::unavailable;
}

void yield_turn(void* /*context*/)
{
    yield_terminal_turn();
}

// Reads what is queued until nothing is (the descriptor does not block):
// a byte that comes meanwhile is either read and reported, or left queued,
// never dropped unreported. A flush would drop a key typed between the
// look at the queue and the flush, even one typed once the prompt is out.
// Where nothing can be read so (a line not yet ended in the mode given
// back, the background), the queue is flushed.
bool drop_typed(void* /*context*/)
{
    bool any = false;
    unsigned char dropped[64];
    for (int reads = 0; reads < 1024; ++reads) {
        const ssize_t got = read(terminal.fd, dropped, sizeof dropped);
        if (got > 0) {
            any = true;
            continue;
        }
        if (got < 0 && errno == EINTR) {
            continue;
        }
        struct termios now = {};
        if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK) &&
            tcgetattr(terminal.fd, &now) == 0 && (now.c_lflag & ICANON) == 0) {
            return any;
        }
        break;
    }
    int queued = 0;
    any = ioctl(terminal.fd, FIONREAD, &queued) != 0 || queued > 0 || any;
    (void)tcflush(terminal.fd, TCIFLUSH);
    return any;
}

bool input_queued(void* /*context*/)
{
    int queued = 0;
    return ioctl(terminal.fd, FIONREAD, &queued) == 0 && queued > 0;
}

ModeRead read_mode(void* /*context*/)
{
    if (tcgetattr(terminal.fd, &terminal.found) != 0) {
        return ModeRead::unreadable;
    }
    if (terminal.raw_made && same_mode(terminal.found, terminal.raw)) {
        return ModeRead::raw;
    }
    return terminal.left_known && same_mode(terminal.found, terminal.left) ? ModeRead::part_of_raw
                                                                           : ModeRead::other;
}

void remember_mode(void* /*context*/)
{
    terminal.saved = terminal.found;
    terminal.raw = raw_from(terminal.found);
    terminal.raw_made = true;
}

// tcsetattr succeeds when any part of the change is made: the dialogue
// reads the mode back.
bool set_terminal_mode(void* /*context*/, bool raw)
{
    if (!raw) {
        return set_mode(terminal.saved);
    }
    if (!set_mode(terminal.raw)) {
        return false;
    }
    // What the terminal took, so that a part of raw mode is known as the
    // tool's own doing.
    terminal.left_known = tcgetattr(terminal.fd, &terminal.left) == 0;
    return true;
}

bool continue_is_pending(void* /*context*/)
{
    return continue_pending();
}

void release_mask()
{
    (void)sigprocmask(SIG_SETMASK, &terminal.mask_before, nullptr);
}

// At the give-back: the mask, and SIGCONT's action, as the tool found them.
void release_signals(void* /*context*/)
{
    if (terminal.continue_changed) {
        // A continue still pending is taken off first: ignored again, it
        // would otherwise be delivered as the mask is put back.
        if (continue_pending()) {
            take_continue();
        }
        (void)sigaction(SIGCONT, &terminal.continue_before, nullptr);
        terminal.continue_changed = false;
    }
    release_mask();
}

// The pending signals take their default action as the signals are
// released: an ending one ends the process here, a stop stops it here
// until it is continued. While stopped nothing is held, so that an ending
// signal sent meanwhile ends it the moment it is continued.
void let_signals_through(void* /*context*/)
{
    release_mask();
}

void hold_signals_again(void* /*context*/)
{
    hold_again();
}

// Whether a shell can still bring this copy to the foreground: its parent
// is in its session (a job-control shell, or a script that one runs). A
// parent outside the session (the copy was orphaned: its parent ended and
// it was adopted) never can, and nor can anyone else.
bool can_come_to_foreground()
{
    const pid_t parent = getppid();
    const pid_t session = getsid(0);
    return parent > 1 && session != -1 && getsid(parent) == session;
}

// A read from the background stops the copy's process group with SIGTTIN
// until a shell brings it to the foreground, and fails with EIO where no
// shell ever can (an orphaned process group). Signals are released for the
// read, so that `kill %1` ends a stopped copy once continued; the dialogue
// holds them again.
BackgroundStop stop_in_background(void* /*context*/)
{
    if (!terminal.can_stop) {
        // The read would fail at once, orphaned or not: the parent tells.
        return can_come_to_foreground() ? BackgroundStop::cannot_stop : BackgroundStop::orphaned;
    }
    release_mask();
    unsigned char dropped = 0;
    const ssize_t got = read(terminal.fd, &dropped, 1);
    const int error = errno;
    if (got == 0 || (got < 0 && error == EIO)) {
        return BackgroundStop::orphaned;
    }
    return got == 1 ? BackgroundStop::took_a_byte : BackgroundStop::continued;
}

// poll, or select where the system cannot poll a terminal (macOS).
int wait_readable(int timeout_ms, short& events)
{
    struct pollfd ready = {terminal.fd, POLLIN, 0};
    const int polled = poll(&ready, 1, timeout_ms);
    events = ready.revents;
    if (polled <= 0 || (ready.revents & POLLNVAL) == 0 || terminal.fd >= FD_SETSIZE) {
        return polled;
    }
    fd_set readable;
    FD_ZERO(&readable);
    FD_SET(terminal.fd, &readable);
    struct timeval limit = {timeout_ms / 1000, static_cast<long>(timeout_ms % 1000) * 1000L};
    const int selected = select(terminal.fd + 1, &readable, nullptr, nullptr, &limit);
    events = selected > 0 ? POLLIN : 0;
    return selected;
}

InputWait wait_for_input(void* /*context*/, int timeout_ms, unsigned char& byte)
{
    short events = 0;
    const int polled = wait_readable(timeout_ms, events);
    if (polled < 0) {
        return errno == EINTR ? InputWait::quiet : InputWait::gone;
    }
    if (polled == 0) {
        return InputWait::quiet;
    }
    if ((events & POLLIN) == 0) {
        return InputWait::gone;  // hung up, or an error on the terminal
    }
    // Non-blocking: a byte that another reader took first leaves the read
    // empty instead of waiting, with every ending signal held.
    const ssize_t got = read(terminal.fd, &byte, 1);
    if (got == 1) {
        return InputWait::byte;
    }
    if (got == 0) {
        return InputWait::gone;
    }
    // EIO: the foreground was lost meanwhile, and what is queued cannot be
    // read; the next look tells.
    if (errno == EIO) {
        return InputWait::interrupted;
    }
    return errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR ? InputWait::quiet
                                                                     : InputWait::gone;
}

void pause(void* /*context*/, int ms)
{
    sleep_ms(ms);
}

long long clock_ms(void* /*context*/)
{
    return now_ms();
}

// The controlling terminal, whatever the standard descriptors are. The
// turn is named by the device behind it (terminal_turn.h), so no name of
// its own is needed.
int open_terminal()
{
    return open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
}

long write_some(void* /*context*/, const char* bytes, std::size_t length)
{
    for (;;) {
        const ssize_t written = write(terminal.fd, bytes, length);
        if (written > 0) {
            return static_cast<long>(written);
        }
        if (written == 0) {
            return -1;  // a terminal that takes nothing and reports no error
        }
        if (errno == EAGAIN || errno == EWOULDBLOCK) {
            return 0;
        }
        if (errno != EINTR) {
            return -1;
        }
    }
}

bool wait_writable(void* /*context*/, int timeout_ms)
{
    struct pollfd ready = {terminal.fd, POLLOUT, 0};
    const int polled = poll(&ready, 1, timeout_ms);
    if (polled < 0 && errno != EINTR) {
        return false;
    }
    if (polled > 0 && (ready.revents & (POLLERR | POLLHUP)) != 0) {
        return false;
    }
    if (polled > 0 && (ready.revents & POLLNVAL) != 0) {
        sleep_ms(timeout_ms);  // cannot be polled: try the write again a tick later
    }
    return true;
}
}  // namespace

bool open_controlling_terminal()
{
    if (!terminal.opened) {
        terminal.opened = true;
        terminal.fd = open_terminal();
        terminal.open_error = terminal.fd < 0 ? errno : 0;
        if (terminal.fd >= 0) {
            hold_signals();
        }
    }
    return terminal.fd >= 0;
}

TerminalOps controlling_terminal_ops()
{
    return {nullptr,
            look,
            take_turn,
            yield_turn,
            read_mode,
            remember_mode,
            set_terminal_mode,
            continue_is_pending,
            drop_typed,
            input_queued,
            let_signals_through,
            hold_signals_again,
            stop_in_background,
            wait_for_input,
            pause,
            clock_ms,
            release_signals,
            write_some,
            wait_writable};
}

bool write_to_unclaimed_terminal(const char* bytes, std::size_t length)
{
    const int fd = open("/dev/tty", O_WRONLY | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    const bool shown = write_whole(fd, bytes, length);
    (void)close(fd);
    return shown;
}

const char* nobody_at_the_terminal_advice()
{
    if (terminal.open_error == EMFILE || terminal.open_error == ENFILE) {
        return NO_DESCRIPTOR_ADVICE;
    }
    // A standard descriptor on a terminal that is not this session's
    // controlling terminal: someone is looking at it, but no key can be read.
    for (int fd : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}) {
        if (isatty(fd) == 1) {
            return NOT_CONTROLLING_TERMINAL_ADVICE;
        }
    }
    return NO_TERMINAL_ADVICE;
}
