// A minimal job-control shell for the tests: runs its arguments as a job of
// its own (a new process group) in the terminal's foreground and waits for
// it to end, without taking the terminal back when the job stops, and
// exits with its status (128 + the signal when a signal ended it). Unlike
// a session leader's own group, such a job can be stopped by SIGTSTP,
// SIGTTIN and SIGTTOU. JOB_SHELL_BLOCK (signal numbers, comma-separated)
// names signals the job starts with blocked, as some parents start it.
// JOB_SHELL_SECOND names a shell command that, on SIGUSR1, runs as a
// second job in the foreground: the first one loses the terminal without
// being stopped, as when a shell hands the terminal to another job, and
// when the second ends the first is brought back as fg does.
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <sys/wait.h>
#include <unistd.h>

namespace {
volatile sig_atomic_t second_job_asked = 0;

extern "C" void ask_for_second_job(int /*signal_number*/)
{
    second_job_asked = 1;
}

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

// Starts a job in a process group of its own, in the terminal's foreground.
pid_t start_job(char** argv, bool block_signals)
{
    const pid_t job = fork();
    if (job == 0) {
        (void)setpgid(0, 0);
        (void)tcsetpgrp(STDIN_FILENO, getpid());
        (void)std::signal(SIGTTOU, SIG_DFL);
        (void)std::signal(SIGUSR1, SIG_DFL);
        if (block_signals) {
            block_named_signals();
        }
        execvp(argv[0], argv);
        _exit(127);
    }
    (void)setpgid(job, job);
    (void)tcsetpgrp(STDIN_FILENO, job);
    return job;
}

// The second job in front; then the first one back in front, continued.
void run_second_job(const char* command, pid_t first)
{
    char shell[] = "/bin/bash";
    char flag[] = "-c";
    char* argv[] = {shell, flag, const_cast<char*>(command), nullptr};
    const pid_t second = start_job(argv, false);
    int status = 0;
    while (waitpid(second, &status, 0) < 0 && errno == EINTR) {
    }
    (void)tcsetpgrp(STDIN_FILENO, first);
    (void)kill(-first, SIGCONT);
}
}  // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        return 2;
    }
    (void)std::signal(SIGTTOU, SIG_IGN);  // handing the terminal over never stops it
    const char* second = std::getenv("JOB_SHELL_SECOND");
    if (second != nullptr) {
        struct sigaction asked = {};
        asked.sa_handler = ask_for_second_job;  // no SA_RESTART: the wait below returns
        (void)sigemptyset(&asked.sa_mask);
        (void)sigaction(SIGUSR1, &asked, nullptr);
    }
    const pid_t job = start_job(argv + 1, true);
    int status = 0;
    while (waitpid(job, &status, 0) < 0) {
        if (errno != EINTR) {
            return 126;
        }
        if (second_job_asked != 0) {
            second_job_asked = 0;
            run_second_job(second, job);
        }
    }
    (void)tcsetpgrp(STDIN_FILENO, getpgrp());
    return WIFSIGNALED(status) ? 128 + WTERMSIG(status) : WEXITSTATUS(status);
}
