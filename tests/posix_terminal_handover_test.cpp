// What a copy leaves when the terminal leaves it: keys it had not read yet
// when it was ended or stopped, another job's mode and input when it lost
// the foreground unstopped, the mode when a signal comes after fg, after
// two stops, at the end of input, and when a poll fails. The real binary,
// through a pty, under shells with job control or the tests' job shell.
#include <gtest/gtest.h>

#include <csignal>
#include <string>
#include <sys/file.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>
#include <vector>

#include "end_to_end_fixture.h"

namespace {

const std::string JOB_SHELL = JOB_SHELL_BINARY;

bool volume_is_unlocked(const std::string& path)
{
    const HeldFile file(path, O_RDWR);
    return file.fd >= 0 && flock(file.fd, LOCK_EX | LOCK_NB) == 0;
}

// What a shell printed between "label[" and the next "]".
std::string bracketed_after(const std::string& seen, const std::string& label)
{
    const std::size_t at = seen.find(label + "[");
    if (at == std::string::npos) {
        return "<not shown>";
    }
    const std::size_t from = at + label.size() + 1;
    const std::size_t to = seen.find(']', from);
    return to == std::string::npos ? "<not shown>" : seen.substr(from, to - from);
}

// ---- Keys the copy had not read when it was ended or stopped -------------

struct UnreadKeys {
    int signal_number;
    // How the script starts the copy ($0 the tool, $1 the volume, $2 the
    // job shell), and what it does once the copy has ended or stopped.
    const char* start;
    const char* after;
};

// Under the job shell, which reports a copy ended by SIGINT by its status,
// so that the script goes on (bash would end with such a job).
const char* const UNDER_THE_JOB_SHELL = R"("$2" "$0" "$1")";
const char* const AS_A_JOB = R"(set -m; "$0" "$1")";

// The signal is sent, then a burst typed at once: the copy reads its first
// byte and, in the key's gap, acts on the signal with the rest unread. The
// shell then reads a line for a second. It gets nothing, or the whole burst
// when the copy had acted on the signal before the burst came (it was
// typed after the copy was gone); never the rest of a burst the copy was
// inside. True when the copy was inside the burst.
bool shell_reads_no_key_left_by_the_copy(const std::string& volume, const UnreadKeys& c)
{
    const std::string burst = "Yqwerty";
    const std::string script = std::string(c.start) + R"(; echo "ended=$?"; )" +
                               R"(IFS= read -r -t 1 line; echo "shell read=[$line]"; )" + c.after;
    TerminalRun run;
    const EndsTheRun ends_run(run);
    start_in_terminal(run, {"/bin/bash", "-c", script, TOOL, volume, JOB_SHELL});
    if (!wait_for(run, ASKED) || !wait_for_key_read(run)) {
        ADD_FAILURE() << "no prompt: " << run.seen;
        return false;
    }
    const pid_t tool = tcgetpgrp(run.master);
    (void)kill(tool, c.signal_number);
    type_keys(run, burst + "\n");
    EXPECT_TRUE(wait_for(run, "shell read=[")) << run.seen;
    const std::string line = bracketed_after(run.seen, "shell read=");
    EXPECT_TRUE(line.empty() || line == burst)
        << "signal " << c.signal_number << ": the shell read what the copy left: " << line;
    EXPECT_EQ(number_after(run.seen, "ended="), 128 + c.signal_number);
    EXPECT_TRUE(same_mode(terminal_mode(run), run.mode_before)) << c.signal_number;
    return line.empty();
}

// Keys typed at the prompt and not yet read when the copy is ended
// (SIGTERM, SIGHUP, SIGINT) or stopped (SIGTSTP) from outside never reach
// the shell: the copy drops them as it gives the mode back.
TEST_F(EndToEnd, KeysUnreadWhenTheCopyEndsOrStopsNeverReachTheShell)
{
    const Bytes original = volume_bytes(3000, damaged_example());
    for (const UnreadKeys& c :
         {UnreadKeys{SIGTERM, UNDER_THE_JOB_SHELL, ""}, UnreadKeys{SIGHUP, UNDER_THE_JOB_SHELL, ""},
          UnreadKeys{SIGINT, UNDER_THE_JOB_SHELL, ""},
          UnreadKeys{SIGTSTP, AS_A_JOB, "kill -KILL %1"}}) {
        SCOPED_TRACE("signal " + std::to_string(c.signal_number));
        // Until the copy was inside the burst when the signal came: on a
        // busy machine it may have looked at the signal first.
        int inside = 0;
        for (int round = 0; round < 8 && inside < 2; ++round) {
            ASSERT_TRUE(write_file(volume, original));
            inside += shell_reads_no_key_left_by_the_copy(volume, c) ? 1 : 0;
            if (HasFailure()) {
                return;
            }
            EXPECT_EQ(read_file(volume), original);
        }
        EXPECT_GT(inside, 0) << "the copy was never inside the burst";
    }
}

// SIGSTOP at the prompt under the job shell, which leaves the terminal raw
// while the copy is stopped; keys typed then; an ending signal, then a
// continue. The copy ends, and the shell reading a line after it gets
// none of the keys typed at its prompt.
TEST_F(EndToEnd, KeysTypedWhileStoppedNeverReachTheShellWhenTheCopyEnds)
{
    const Bytes original = volume_bytes(3000, damaged_example());
    const std::string script = std::string(UNDER_THE_JOB_SHELL) + R"(; echo "ended=$?"; )" +
                               R"(IFS= read -r -t 1 line; echo "shell read=[$line]")";
    for (const int ending : {SIGTERM, SIGHUP}) {
        SCOPED_TRACE("signal " + std::to_string(ending));
        ASSERT_TRUE(write_file(volume, original));
        TerminalRun run;
        const EndsTheRun ends_run(run);
        start_in_terminal(run, {"/bin/bash", "-c", script, TOOL, volume, JOB_SHELL});
        const pid_t tool = asking_copy(run);
        ASSERT_GT(tool, 0) << run.seen;
        ASSERT_EQ(kill(tool, SIGSTOP), 0);
        ASSERT_TRUE(wait_for_state(tool, 'T', 3000));
        type_keys(run, "Yqwerty\n");
        ASSERT_EQ(kill(tool, ending), 0);
        ASSERT_EQ(kill(tool, SIGCONT), 0);
        ASSERT_TRUE(wait_for(run, "shell read=[")) << run.seen;
        EXPECT_EQ(bracketed_after(run.seen, "shell read="), "") << "the keys reached the shell";
        EXPECT_EQ(number_after(run.seen, "ended="), 128 + ending);
        EXPECT_TRUE(same_mode(terminal_mode(run), run.mode_before));
        ASSERT_TRUE(wait_for_exit(run));
        EXPECT_EQ(read_file(volume), original);
    }
}

// ---- The foreground lost without a stop ------------------------------------

// At the prompt, the shell hands the terminal to another job without
// stopping the copy. That job sets a mode of its own (cooked, echo off)
// and reads a line typed meanwhile, while the copy notices it is in the
// background: the copy leaves that mode and that line alone, whether it
// then stops on a read there or, its stops ignored, keeps looking every
// tick. When the job ends the copy is brought back, shows its prompt
// again, and a key answers.
TEST_F(EndToEnd, ForegroundLostUnstoppedLeavesTheOtherJobsModeAndInput)
{
    const Bytes original = volume_bytes(3000, damaged_example());
    const std::string second =
        R"(stty sane -echo; echo "own mode=[$(stty -g)]"; echo "second job ready"; sleep 1; )"
        R"(IFS= read -r -t 3 line; echo "second job read=[$line] mode=[$(stty -g)]")";
    const std::string stops_ignored = R"(trap '' TTIN TTOU TSTP; exec "$0" "$1")";
    for (const bool ignores_stops : {false, true}) {
        for (int round = 0; round < 3; ++round) {
            SCOPED_TRACE(std::string(ignores_stops ? "stops ignored" : "stops as usual") +
                         ", round " + std::to_string(round));
            ASSERT_TRUE(write_file(volume, original));
            TerminalRun run;
            const EndsTheRun ends_run(run);
            std::vector<std::string> argv = {"env", "JOB_SHELL_SECOND=" + second, JOB_SHELL};
            if (ignores_stops) {
                argv.insert(argv.end(), {"/bin/sh", "-c", stops_ignored});
            }
            argv.insert(argv.end(), {TOOL, volume});
            start_in_terminal(run, argv);
            ASSERT_GT(asking_copy(run), 0) << run.seen;
            // env execs the job shell: the run's process is the shell.
            ASSERT_EQ(kill(run.pid, SIGUSR1), 0);
            ASSERT_TRUE(wait_for(run, "second job ready")) << run.seen;
            type_keys(run, "abc\n");
            ASSERT_TRUE(wait_for(run, "second job read=[", 8000)) << run.seen;
            EXPECT_EQ(bracketed_after(run.seen, "second job read="), "abc") << "the job's input";
            const std::string own = bracketed_after(run.seen, "own mode=");
            EXPECT_EQ(bracketed_after(run.seen, "] mode="), own) << "the job's mode";

            ASSERT_TRUE(wait_for_times(run, ASKED, 2)) << "no prompt when back: " << run.seen;
            ASSERT_TRUE(wait_for_key_read(run));
            ASSERT_TRUE(press_until_shown(run, "n", DECLINED)) << run.seen;
            ASSERT_TRUE(wait_for_exit(run));
            EXPECT_EQ(exit_code(run.wait_status), 0);
            EXPECT_NE(run.mode_after.c_lflag & ICANON, 0U) << "raw mode left behind";
            EXPECT_EQ(read_file(volume), original);
        }
    }
}

// ---- A signal at the prompt after fg from the background -------------------

// Started in the background, the copy stops on its read there until fg;
// an ending or stopping signal at the prompt then still finds the mode
// given back first. The shell is one that leaves the mode as the job left
// it (dash; bash puts its own back after a job that a signal ended).
TEST_F(EndToEnd, SignalAfterFgFromTheBackgroundGivesTheModeBackFirst)
{
    const Bytes original = volume_bytes(3000, damaged_example());
    const std::string script = R"(set -m; "$0" "$1" & sleep 0.5; echo "shell has it"; )"
                               R"(IFS= read -r go; fg; echo "status=$?"; kill -KILL %1; sleep 0.2)";
    for (const int signal_number : {SIGTERM, SIGHUP, SIGTSTP}) {
        SCOPED_TRACE("signal " + std::to_string(signal_number));
        ASSERT_TRUE(write_file(volume, original));
        TerminalRun run;
        const EndsTheRun ends_run(run);
        start_in_terminal(run, {"/bin/sh", "-c", script, TOOL, volume});
        ASSERT_TRUE(wait_for(run, "shell has it")) << run.seen;
        type_keys(run, "go\n");
        const pid_t tool = asking_copy(run);
        ASSERT_GT(tool, 0) << run.seen;
        ASSERT_EQ(kill(tool, signal_number), 0);
        ASSERT_TRUE(wait_for(run, "status=")) << run.seen;
        EXPECT_EQ(number_after(run.seen, "status="), 128 + signal_number);
        EXPECT_TRUE(same_mode(terminal_mode(run), run.mode_before)) << "the mode after the signal";
        ASSERT_TRUE(wait_for_exit(run));
        EXPECT_EQ(read_file(volume), original);
    }
}

// ---- Two stops at the prompt ------------------------------------------------

// Stopped and continued twice at the prompt, by a stop it holds (SIGTSTP)
// or one it cannot (SIGSTOP), in either order: the prompt is shown again
// after each continue, a Y typed after the second showing repairs, and
// the terminal has its mode back.
TEST_F(EndToEnd, StoppedTwiceThePromptIsShownAgainEachTime)
{
    const std::vector<std::vector<int>> orders = {
        {SIGTSTP, SIGSTOP}, {SIGSTOP, SIGSTOP}, {SIGTSTP, SIGTSTP}, {SIGSTOP, SIGTSTP}};
    for (const std::vector<int>& stops : orders) {
        SCOPED_TRACE("signals " + std::to_string(stops[0]) + ", " + std::to_string(stops[1]));
        ASSERT_TRUE(write_file(volume, volume_bytes(3000, damaged_example())));
        TerminalRun run;
        const EndsTheRun ends_run(run);
        start_in_terminal(run, {JOB_SHELL, TOOL, volume});
        const pid_t tool = asking_copy(run);
        ASSERT_GT(tool, 0) << run.seen;
        int shown = 1;
        for (const int stop : stops) {
            ASSERT_EQ(kill(tool, stop), 0);
            ASSERT_TRUE(wait_for_state(tool, 'T', 3000)) << stop;
            ASSERT_EQ(kill(tool, SIGCONT), 0);
            ++shown;
            ASSERT_TRUE(wait_for_times(run, ASKED, shown, 5000))
                << "no prompt after continue " << shown - 1 << ": " << run.seen;
            ASSERT_TRUE(wait_for_key_read(run));
        }
        ASSERT_TRUE(press_until_shown(run, "Y", SUCCESS)) << run.seen;
        ASSERT_TRUE(wait_for_exit(run));
        EXPECT_EQ(exit_code(run.wait_status), 0);
        EXPECT_EQ(read_file(volume), repaired_volume(3000, damaged_example()));
        EXPECT_TRUE(same_mode(run.mode_after, run.mode_before));
    }
}

// ---- The end of input ------------------------------------------------------

// A read begun in the background ends at the end of input: an end of
// file (^D) typed after the shell's own line, waiting when fg brings the
// copy back. The copy counts as orphaned and declines at once, the volume
// as it was, rather than take the terminal and ask.
TEST_F(EndToEnd, EndOfFileOnTheReadInTheBackgroundDeclines)
{
    const Bytes original = volume_bytes(3000, damaged_example());
    ASSERT_TRUE(write_file(volume, original));
    const std::string script = R"(set -m; "$0" "$1" & echo "pid=$!"; echo "shell has it"; )"
                               R"(IFS= read -r go; fg; echo "status=$?")";
    TerminalRun run;
    const EndsTheRun ends_run(run);
    start_in_terminal(run, {"/bin/bash", "-c", script, TOOL, volume});
    ASSERT_TRUE(wait_for(run, "shell has it")) << run.seen;
    // Stopped on its read in the background: the end of file is for that read.
    ASSERT_TRUE(wait_for_state(number_after(run.seen, "pid="), 'T', 5000)) << run.seen;
    type_keys(run, "go\n" + std::string(1, static_cast<char>(run.mode_before.c_cc[VEOF])));
    ASSERT_TRUE(wait_for(run, "status=")) << run.seen;
    ASSERT_TRUE(wait_for_exit(run));
    EXPECT_NE(run.seen.find(DECLINED), std::string::npos) << run.seen;
    EXPECT_EQ(number_after(run.seen, "status="), 0);
    EXPECT_EQ(read_file(volume), original);
    EXPECT_TRUE(same_mode(run.mode_after, run.mode_before));
}

// A hung-up terminal (its window closed) under a copy at its prompt that is
// not the session's leader and ignores SIGHUP, as under nohup: the key read
// meets the end of input, and the copy declines within a second or two,
// the volume as it was and unlocked.
TEST_F(EndToEnd, HungUpTerminalAtTheKeyReadDeclinesPromptly)
{
    const Bytes original = volume_bytes(3000, damaged_example());
    ASSERT_TRUE(write_file(volume, original));
    const std::string status_file = dir + "/status";
    const std::string script = R"(trap "" HUP; "$0" "$1"; echo "status=$?" > "$2")";
    TerminalRun run;
    start_in_terminal(run, {"/bin/bash", "-c", script, TOOL, volume, status_file});
    ASSERT_TRUE(wait_for(run, ASKED)) << run.seen;
    ASSERT_TRUE(wait_for_key_read(run));
    close(run.master);  // the window closes
    run.master = -1;
    std::string status;
    for (int waited = 0; waited < 3000 && status.empty(); waited += 20) {
        sleep_ms(20);
        const Bytes written = read_file(status_file);
        status.assign(written.begin(), written.end());
    }
    int wait_status = 0;
    if (status.empty()) {
        kill(-run.pid, SIGKILL);
    }
    waitpid(run.pid, &wait_status, 0);
    close(run.slave);
    EXPECT_EQ(status, "status=0\n") << "no decline within 3 seconds";
    EXPECT_EQ(read_file(volume), original);
    EXPECT_TRUE(volume_is_unlocked(volume));
}

// ---- A poll that fails -----------------------------------------------------

// Every poll from the prompt on fails with EBADF (strace), as on a terminal
// that is gone: the copy neither waits nor loops, but declines at once,
// the volume as it was and the mode given back.
TEST_F(EndToEnd, FailingPollAtThePromptDeclinesAtOnce)
{
    if (TOOL_EMULATED) {
        GTEST_SKIP() << "the tool runs under an emulator: strace would fail the emulator's "
                        "system calls, not the tool's";
    }
    if (output_of({"strace", "-V"}).empty()) {
        GTEST_SKIP() << "strace is not installed";
    }
    const Bytes original = volume_bytes(3000, damaged_example());
    for (const char* error : {"EBADF", "ENOMEM", "EINVAL"}) {
        SCOPED_TRACE(error);
        ASSERT_TRUE(write_file(volume, original));
        TerminalRun run;
        const EndsTheRun ends_run(run);
        start_in_terminal(run, strace_with({"-o", "/dev/null", "-e", "trace=poll", "-e",
                                            std::string("inject=poll:error=") + error + ":when=1+"},
                                           {TOOL, volume}));
        ASSERT_TRUE(wait_for(run, DECLINED, 3000)) << "still asking: " << run.seen;
        EXPECT_LT(run.seen.find(ASKED), run.seen.find(DECLINED)) << "not at the prompt";
        ASSERT_TRUE(wait_for_exit(run, 3000));
        EXPECT_EQ(exit_code(run.wait_status), 0);
        EXPECT_EQ(read_file(volume), original);
        EXPECT_TRUE(same_mode(run.mode_after, run.mode_before));
    }
}

}  // namespace
