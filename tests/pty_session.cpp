#include "pty_session.h"

#include "volume_files.h"

#include "cli/messages.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <iterator>
#include <poll.h>
#include <pty.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

namespace {

[[noreturn]] void exec_or_die(const std::vector<std::string>& argv)
{
    std::vector<char*> args;
    args.reserve(argv.size() + 1);
    std::transform(argv.begin(), argv.end(), std::back_inserter(args),
                   [](const std::string& a) { return const_cast<char*>(a.c_str()); });
    args.push_back(nullptr);
    // The program gets standard input, output and error and nothing else of
    // the test's (or the test runner's): limits on descriptors and locks
    // held through them count as they would for a user.
    for (int fd = STDERR_FILENO + 1; fd < 1024; ++fd) {
        (void)fcntl(fd, F_SETFD, FD_CLOEXEC);
    }
    execvp(args[0], args.data());
    _exit(127);
}

void open_onto(const char* path, int flags, int target)
{
    const int fd = open(path, flags, 0644);
    if (fd < 0 || dup2(fd, target) < 0) {
        _exit(126);
    }
    if (fd != target) {
        close(fd);
    }
}

// In the child, before exec: standard input and output as asked.
void apply_redirects(const Redirects& redirects)
{
    if (redirects.stdin_path != nullptr) {
        open_onto(redirects.stdin_path, O_RDONLY, STDIN_FILENO);
    }
    if (redirects.stdout_path != nullptr) {
        open_onto(redirects.stdout_path, O_WRONLY | O_CREAT | O_TRUNC, STDOUT_FILENO);
    }
    if (redirects.stdout_fd >= 0 && dup2(redirects.stdout_fd, STDOUT_FILENO) < 0) {
        _exit(126);
    }
    if (redirects.close_stdout) {
        close(STDOUT_FILENO);
    }
    if (redirects.close_stderr) {
        close(STDERR_FILENO);
    }
    if (redirects.paused_nonblocking_stdout &&
        (tcflow(STDOUT_FILENO, TCOOFF) != 0 ||
         fcntl(STDOUT_FILENO, F_SETFL, fcntl(STDOUT_FILENO, F_GETFL) | O_NONBLOCK) != 0)) {
        _exit(126);
    }
}

long long now_ms()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

// Reads what the terminal shows within `timeout_ms`: the number of bytes,
// 0 when nothing came, -1 at the end of output.
long read_some(TerminalRun& run, int timeout_ms)
{
    struct pollfd ready = {run.master, POLLIN, 0};
    if (poll(&ready, 1, timeout_ms) <= 0) {
        return 0;
    }
    char buffer[4096];
    const ssize_t got = read(run.master, buffer, sizeof buffer);
    if (got <= 0) {
        return -1;
    }
    // The terminal writes each line break as CR LF; a CR at the end of the
    // last chunk may meet its LF only now.
    std::size_t at = run.seen.empty() ? 0 : run.seen.size() - 1;
    run.seen.append(buffer, static_cast<std::size_t>(got));
    while ((at = run.seen.find("\r\n", at)) != std::string::npos) {
        run.seen.erase(at, 1);
    }
    return got;
}

// Once the program has ended: records the mode it left, lets go of the
// terminal and reads the rest of what it wrote, up to the end of output that
// the terminal reports when no one holds its other side any more.
void end_session(TerminalRun& run)
{
    run.mode_after = terminal_mode(run);
    close(run.slave);
    const long long deadline = now_ms() + 2000;
    while (read_some(run, 100) >= 0 && now_ms() < deadline) {
    }
    close(run.master);
    run.master = run.slave = -1;
}

bool reap(TerminalRun& run, int options)
{
    if (run.wait_status != -1) {
        return true;
    }
    int status = 0;
    if (waitpid(run.pid, &status, options) == run.pid) {
        run.wait_status = status;
        return true;
    }
    return false;
}

}  // namespace

void start_in_terminal(TerminalRun& run, const std::vector<std::string>& argv,
                       const Redirects& redirects)
{
    int go[2];
    if (pipe(go) != 0) {
        std::abort();
    }
    run.pid = forkpty(&run.master, nullptr, nullptr, nullptr);
    if (run.pid < 0) {
        std::abort();
    }
    if (run.pid == 0) {
        // Wait until the parent has recorded the terminal's mode.
        close(go[1]);
        char byte = 0;
        if (read(go[0], &byte, 1) != 1) {
            _exit(125);
        }
        close(go[0]);
        apply_redirects(redirects);
        exec_or_die(argv);
    }
    close(go[0]);
    // Holding the terminal open keeps its mode from being reset when the
    // program closes its side, so the mode it leaves behind can be read.
    run.slave = open(ptsname(run.master), O_RDWR | O_NOCTTY);
    run.mode_before = terminal_mode(run);
    if (write(go[1], "g", 1) != 1) {
        std::abort();
    }
    close(go[1]);
}

struct termios terminal_mode(const TerminalRun& run)
{
    struct termios mode {};
    tcgetattr(run.slave, &mode);
    return mode;
}

bool same_mode(const struct termios& a, const struct termios& b)
{
    return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag &&
           a.c_lflag == b.c_lflag && std::memcmp(a.c_cc, b.c_cc, sizeof a.c_cc) == 0;
}

bool wait_for_times(TerminalRun& run, const std::string& text, int times, int timeout_ms)
{
    const auto count = [&] {
        int found = 0;
        for (std::size_t at = run.seen.find(text); at != std::string::npos;
             at = run.seen.find(text, at + text.size())) {
            ++found;
        }
        return found;
    };
    const long long deadline = now_ms() + timeout_ms;
    while (count() < times) {
        const long long left = deadline - now_ms();
        if (left <= 0 || read_some(run, static_cast<int>(left < 100 ? left : 100)) < 0) {
            return count() >= times;
        }
    }
    return true;
}

bool wait_for(TerminalRun& run, const std::string& text, int timeout_ms)
{
    return wait_for_times(run, text, 1, timeout_ms);
}

bool wait_for_key_read(const TerminalRun& run, int timeout_ms)
{
    const long long deadline = now_ms() + timeout_ms;
    while ((terminal_mode(run).c_lflag & ECHO) != 0) {
        if (now_ms() >= deadline) {
            return false;
        }
        sleep_ms(2);
    }
    return true;
}

void type_keys(TerminalRun& run, const std::string& keys)
{
    if (write(run.master, keys.data(), keys.size()) != static_cast<ssize_t>(keys.size())) {
        std::abort();
    }
}

bool still_running(TerminalRun& run)
{
    return !reap(run, WNOHANG);
}

bool wait_for_exit(TerminalRun& run, int timeout_ms)
{
    const long long deadline = now_ms() + timeout_ms;
    while (now_ms() < deadline) {
        read_some(run, 5);
        if (reap(run, WNOHANG)) {
            end_session(run);
            return true;
        }
    }
    kill(run.pid, SIGKILL);
    reap(run, 0);
    end_session(run);
    return false;
}

DetachedRun run_detached(const std::vector<std::string>& argv, const Redirects& redirects)
{
    int out[2];
    int err[2];
    if (pipe(out) != 0 || pipe(err) != 0) {
        std::abort();
    }
    const pid_t pid = fork();
    if (pid == 0) {
        setsid();  // a new session has no controlling terminal
        open_onto("/dev/null", O_RDONLY, STDIN_FILENO);
        dup2(out[1], STDOUT_FILENO);
        dup2(err[1], STDERR_FILENO);
        close(out[0]);
        close(err[0]);
        close(out[1]);
        close(err[1]);
        apply_redirects(redirects);
        exec_or_die(argv);
    }
    close(out[1]);
    close(err[1]);
    DetachedRun run;
    struct pollfd fds[2] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
    int open_pipes = 2;
    while (open_pipes > 0 && poll(fds, 2, 10000) > 0) {
        for (int i = 0; i < 2; ++i) {
            if (fds[i].fd < 0 || fds[i].revents == 0) {
                continue;
            }
            char buffer[4096];
            const ssize_t got = read(fds[i].fd, buffer, sizeof buffer);
            if (got <= 0) {
                close(fds[i].fd);
                fds[i].fd = -1;
                --open_pipes;
            } else {
                (i == 0 ? run.out : run.err).append(buffer, static_cast<std::size_t>(got));
            }
        }
    }
    waitpid(pid, &run.wait_status, 0);
    return run;
}

int exit_code(int wait_status)
{
    return WIFEXITED(wait_status) ? WEXITSTATUS(wait_status) : -1000 - WTERMSIG(wait_status);
}

std::string after_banner(const std::string& shown)
{
    const std::string last_line = "Tested on PDP 8.0 Volumes.\n";
    const std::size_t at = shown.find(last_line);
    return at == std::string::npos ? "<no banner>" : shown.substr(at + last_line.size());
}

int times_shown(const TerminalRun& run, const std::string& text)
{
    int found = 0;
    for (std::size_t at = run.seen.find(text); at != std::string::npos;
         at = run.seen.find(text, at + text.size())) {
        ++found;
    }
    return found;
}

namespace {
// How long a key that counted may take to show its answer on a loaded
// machine before the test judges it dropped.
constexpr int ANSWER_MS = 2500;

bool any_shown_more(const TerminalRun& run, const std::vector<std::string>& shown,
                    const std::vector<int>& before)
{
    for (std::size_t i = 0; i < shown.size(); ++i) {
        if (times_shown(run, shown[i]) > before[i]) {
            return true;
        }
    }
    return false;
}

bool still_raw(const TerminalRun& run)
{
    return (terminal_mode(run).c_lflag & ECHO) == 0;
}

enum class KeyFate { answered, dropped, lost };

// Types `key` once and watches: answered when a text of `shown` shows once
// more; dropped when the copy, still raw and still without an answer
// ANSWER_MS after the moment that made the drop right, may rightly have
// dropped it; lost when neither comes within 10 seconds.
KeyFate type_and_watch(TerminalRun& run, const std::string& key,
                       const std::vector<std::string>& shown, const std::vector<int>& before,
                       KeyMayBeDropped may_drop)
{
    const int prompts = times_shown(run, PROMPT);
    type_keys(run, key);
    const long long typed = now_ms();
    long long prompt_again = -1;  // when the prompt was first seen shown again
    while (!any_shown_more(run, shown, before)) {
        const long long now = now_ms();
        if (now - typed >= 10000 || read_some(run, 20) < 0) {
            return any_shown_more(run, shown, before) ? KeyFate::answered : KeyFate::lost;
        }
        if (prompt_again < 0 && times_shown(run, PROMPT) > prompts) {
            prompt_again = now_ms();
        }
        const long long since = prompt_again >= 0                                  ? prompt_again
                                : may_drop == KeyMayBeDropped::after_paused_output ? typed
                                                                                   : -1;
        if (since >= 0 && now_ms() - since >= ANSWER_MS && still_raw(run)) {
            return KeyFate::dropped;
        }
    }
    return KeyFate::answered;
}
}  // namespace

bool press_until_any_shown(TerminalRun& run, const std::string& key,
                           const std::vector<std::string>& shown, KeyMayBeDropped may_drop)
{
    std::vector<int> before(shown.size());
    std::transform(shown.begin(), shown.end(), before.begin(),
                   [&](const std::string& text) { return times_shown(run, text); });
    for (int tries = 0; tries < 6; ++tries) {
        switch (type_and_watch(run, key, shown, before, may_drop)) {
        case KeyFate::answered:
            return true;
        case KeyFate::lost:
            return false;
        case KeyFate::dropped:
            break;
        }
    }
    return false;
}

bool press_until_shown(TerminalRun& run, const std::string& key, const std::string& shown,
                       KeyMayBeDropped may_drop)
{
    return press_until_any_shown(run, key, {shown}, may_drop);
}
