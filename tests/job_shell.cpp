// A minimal job-control shell for the tests: runs its arguments as a job of
// its own (a new process group) in the terminal's foreground and waits for
// it to end, without taking the terminal back when the job stops, and
// exits with its status (128 + the signal when a signal ended it). Unlike
// a session leader's own group, such a job can be stopped by SIGTSTP,
// SIGTTIN and SIGTTOU. JOB_SHELL_BLOCK (signal numbers, comma-separated)
// names signals the job starts with blocked, as some parents start it.
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <sys/wait.h>
#include <unistd.h>

namespace {
void block_named_signals()
{
    const char* names = std::getenv("JOB_SHELL_BLOCK");
    if (names == nullptr) {
        return;
    }
    sigset_t blocked;
    (void)sigemptyset(&blocked);
    for (char* end = nullptr; *names != '\0'; names = *end == ',' ? end + 1 : end) {
        const long number = std::strtol(names, &end, 10);
        if (end == names) {
            break;
        }
        (void)sigaddset(&blocked, static_cast<int>(number));
    }
    (void)sigprocmask(SIG_BLOCK, &blocked, nullptr);
}
}  // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        return 2;
    }
    (void)std::signal(SIGTTOU, SIG_IGN);  // handing the terminal over never stops it
    const pid_t job = fork();
    if (job == 0) {
        (void)setpgid(0, 0);
        (void)tcsetpgrp(STDIN_FILENO, getpid());
        (void)std::signal(SIGTTOU, SIG_DFL);
        block_named_signals();
        execvp(argv[1], argv + 1);
        _exit(127);
    }
    (void)setpgid(job, job);
    (void)tcsetpgrp(STDIN_FILENO, job);
    int status = 0;
    while (waitpid(job, &status, 0) < 0 && errno == EINTR) {
    }
    (void)tcsetpgrp(STDIN_FILENO, getpgrp());
    return WIFSIGNALED(status) ? 128 + WTERMSIG(status) : WEXITSTATUS(status);
}
