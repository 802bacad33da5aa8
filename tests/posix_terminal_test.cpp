// The terminal stays the user's: background jobs, stops and continues,
// signals close together, two copies on one terminal, paused output, the
// rest of a paste, and paths that hold escape sequences. The real binary,
// through a pty, under a shell with job control where a job is needed.
#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <string>
#include <sys/wait.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>
#include <vector>

#include "end_to_end_fixture.h"

namespace {

const std::string JOB_SHELL = JOB_SHELL_BINARY;

void sleep_us(long microseconds)
{
    struct timespec pause = {0, microseconds * 1000};
    nanosleep(&pause, nullptr);
}

// Started in the background, the tool waits for fg before it asks, and the
// mode it gives back is the one the terminal had then.
TEST_F(EndToEnd, StartedInTheBackgroundItAsksAfterFg)
{
    ASSERT_TRUE(write_file(volume, volume_bytes(3000, damaged_example())));
    const std::string script = R"(set -m; "$0" "$1" & sleep 0.5; echo "shell has it"; )"
                               R"(IFS= read -r go; fg; echo "status=$?")";
    TerminalRun run;
    start_in_terminal(run, {"/bin/sh", "-c", script, TOOL, volume});
    ASSERT_TRUE(wait_for(run, "shell has it")) << run.seen;
    sleep_ms(200);
    EXPECT_EQ(run.seen.find(ASKED), std::string::npos) << "no prompt from the background";
    EXPECT_TRUE(same_mode(terminal_mode(run), run.mode_before)) << "the terminal is untouched";

    type_keys(run, "go\n");
    ASSERT_TRUE(wait_for(run, ASKED)) << run.seen;
    ASSERT_TRUE(wait_for_key_read(run));
    ASSERT_TRUE(press_until_shown(run, "Y", "status=")) << run.seen;
    ASSERT_TRUE(wait_for_exit(run));
    EXPECT_NE(run.seen.find(ASKED + "Y\nRestoring..Ok.status=0"), std::string::npos) << run.seen;
    EXPECT_EQ(read_file(volume), repaired_volume(3000, damaged_example()));
    EXPECT_TRUE(same_mode(run.mode_after, run.mode_before));
}

// A copy waiting in the background ends at once when told to by bash's
// kill, which continues a stopped job after the signal, with the terminal
// and the volume as they were; so does one under timeout in a script. The
// shell stays alive meanwhile, so that no hang-up of an orphaned job does
// the work.
TEST_F(EndToEnd, BackgroundCopyEndsWhenTold)
{
    const Bytes original = volume_bytes(3000, damaged_example());
    // bash continues a stopped job after TERM and HUP; after another signal
    // the continue is sent as a supervisor would.
    for (const char* command : {"kill %1", "kill -HUP %1", "kill -USR1 %1; kill -CONT %1"}) {
        ASSERT_TRUE(write_file(volume, original));
        const std::string script =
            std::string(R"(set -m; "$0" "$1" & echo "pid=$!"; sleep 0.5; )") + command +
            "; echo killed; sleep 3";
        TerminalRun run;
        start_in_terminal(run, {"/bin/bash", "-c", script, TOOL, volume});
        ASSERT_TRUE(wait_for(run, "killed")) << run.seen;
        const std::size_t at = run.seen.find("pid=");
        ASSERT_NE(at, std::string::npos);
        const pid_t tool = static_cast<pid_t>(std::stol(run.seen.substr(at + 4)));
        int waited_ms = 0;
        for (; waited_ms < 1000 && process_state(tool) != ' ' && process_state(tool) != 'Z';
             waited_ms += 20) {
            sleep_ms(20);
        }
        EXPECT_LT(waited_ms, 1000) << command << " did not end the tool";
        EXPECT_TRUE(same_mode(terminal_mode(run), run.mode_before)) << command;
        kill(run.pid, SIGKILL);
        wait_for_exit(run);
        EXPECT_EQ(read_file(volume), original) << command;
    }

    TerminalRun run;
    start_in_terminal(run,
                      {"/bin/sh", "-c", R"(timeout 2 "$0" "$1"; echo "ended=$?")", TOOL, volume});
    ASSERT_TRUE(wait_for(run, "ended=124", 5000)) << run.seen;
    ASSERT_TRUE(wait_for_exit(run));
    EXPECT_TRUE(same_mode(run.mode_after, run.mode_before));
    EXPECT_EQ(read_file(volume), original);
}

// Every stop gives the terminal back for as long as the tool is stopped;
// after fg it is raw again and one Y answers.
TEST_F(EndToEnd, EveryStopGivesTheTerminalBack)
{
    for (const int stop : {SIGTSTP, SIGTTIN, SIGTTOU}) {
        ASSERT_TRUE(write_file(volume, volume_bytes(3000, damaged_example())));
        const std::string script = R"(set -m; "$0" "$1"; echo "stopped=$?"; )"
                                   R"(IFS= read -r go; fg; echo "status=$?")";
        TerminalRun run;
        start_in_terminal(run, {"/bin/sh", "-c", script, TOOL, volume});
        ASSERT_TRUE(wait_for(run, ASKED)) << run.seen;
        ASSERT_TRUE(wait_for_key_read(run));

        const pid_t tool_group = tcgetpgrp(run.master);
        ASSERT_GT(tool_group, 0);
        ASSERT_EQ(kill(-tool_group, stop), 0);
        ASSERT_TRUE(wait_for(run, "stopped=")) << stop << ": " << run.seen;
        EXPECT_TRUE(same_mode(terminal_mode(run), run.mode_before))
            << "signal " << stop << ": the terminal is the shell's while the tool is stopped";

        type_keys(run, "go\n");
        // After fg the copy takes raw mode again and shows the prompt again:
        // a key counts only once that prompt is on the screen.
        ASSERT_TRUE(wait_for_times(run, ASKED, 2)) << "no prompt after fg: " << run.seen;
        ASSERT_TRUE(wait_for_key_read(run)) << "raw again after fg: " << run.seen;
        ASSERT_TRUE(press_until_shown(run, "Y", "status=")) << run.seen;
        ASSERT_TRUE(wait_for_exit(run));
        EXPECT_NE(run.seen.find("Restoring..Ok.status=0"), std::string::npos) << run.seen;
        EXPECT_EQ(read_file(volume), repaired_volume(3000, damaged_example())) << stop;
        EXPECT_TRUE(same_mode(run.mode_after, run.mode_before)) << stop;
    }
}

// A signal that ends or stops the tool, followed at once by SIGCONT, as
// supervisors and shells send them: the terminal always ends up as it was,
// and the tool never stays stopped.
TEST_F(EndToEnd, SignalsCloseTogetherLeaveTheTerminalAsItWas)
{
    const Bytes original = volume_bytes(3000, damaged_example());
    ASSERT_TRUE(write_file(volume, original));
    for (const int first : {SIGTERM, SIGTSTP}) {
        for (const long gap_us : {0L, 10L, 50L, 100L}) {
            for (int round = 0; round < 6; ++round) {
                TerminalRun run;
                start_in_terminal(run, {JOB_SHELL, TOOL, volume});
                ASSERT_TRUE(wait_for(run, ASKED)) << run.seen;
                ASSERT_TRUE(wait_for_key_read(run));
                const pid_t tool = tcgetpgrp(run.master);
                ASSERT_GT(tool, 0);
                kill(tool, first);
                sleep_us(gap_us);
                kill(tool, SIGCONT);
                if (first == SIGTSTP) {
                    sleep_ms(300);
                    EXPECT_NE(process_state(tool), 'T')
                        << "stopped for good after SIGTSTP and SIGCONT " << gap_us << " us apart";
                    kill(tool, SIGCONT);  // so that a failure does not hang the test
                    // The prompt is shown again after the continue, once
                    // more if the last continue came after it.
                    ASSERT_TRUE(wait_for_times(run, ASKED, 2)) << run.seen;
                    ASSERT_TRUE(wait_for_key_read(run, 3000)) << "raw again after SIGCONT";
                    ASSERT_TRUE(press_until_shown(run, "n", DECLINED)) << run.seen;
                }
                ASSERT_TRUE(wait_for_exit(run)) << first << " " << gap_us;
                EXPECT_TRUE(same_mode(run.mode_after, run.mode_before))
                    << "signal " << first << " then SIGCONT " << gap_us << " us later";
                EXPECT_EQ(exit_code(run.wait_status), first == SIGTERM ? 128 + SIGTERM : 0);
            }
        }
    }
    EXPECT_EQ(read_file(volume), original);
}

// Two copies on one terminal take turns: the second asks only once the
// first has given the terminal back, so neither keeps the other's raw mode.
// Before each answer exactly one more prompt is on the screen, the other
// copy having had time to show its own.
TEST_F(EndToEnd, TwoCopiesOnOneTerminalTakeTurns)
{
    const std::string second = dir + "/second.pgd";
    const std::string script =
        R"(printf '%s\n%s\n' "$1" "$2" | xargs -P2 -n1 "$0"; echo "done=$?")";
    for (int round = 0; round < 8; ++round) {
        ASSERT_TRUE(write_file(volume, volume_bytes(3000, damaged_example())));
        ASSERT_TRUE(write_file(second, volume_bytes(3000, damaged_example())));
        TerminalRun run;
        start_in_terminal(run, {"/bin/sh", "-c", script, TOOL, volume, second});
        for (int turn = 1; turn <= 2; ++turn) {
            ASSERT_TRUE(wait_for_times(run, ASKED, turn)) << run.seen;
            ASSERT_TRUE(wait_for_key_read(run));
            EXPECT_FALSE(wait_for_times(run, ASKED, turn + 1, 400))
                << "two prompts at once, round " << round << ": " << run.seen;
            ASSERT_EQ(times_shown(run, ASKED), turn) << run.seen;
            type_keys(run, "n");
            ASSERT_TRUE(wait_for_times(run, DECLINED, turn)) << run.seen;
        }
        ASSERT_TRUE(wait_for(run, "done=0")) << run.seen;
        ASSERT_TRUE(wait_for_exit(run));
        EXPECT_TRUE(same_mode(run.mode_after, run.mode_before)) << "round " << round;
    }
}

// Standard output non-blocking and the terminal's output paused: the
// prompt still reaches the screen once output resumes, and a key answers.
// What was typed while the prompt could not be shown is dropped as it
// shows, so a key typed that very instant may need pressing again.
TEST_F(EndToEnd, PromptIsShownWhenOutputWasPaused)
{
    ASSERT_TRUE(write_file(volume, volume_bytes(3000, damaged_example())));
    Redirects paused;
    paused.paused_nonblocking_stdout = true;
    TerminalRun run;
    start_in_terminal(run, {TOOL, volume}, paused);
    sleep_ms(300);
    ASSERT_EQ(tcflow(run.slave, TCOON), 0);
    ASSERT_TRUE(wait_for(run, ASKED)) << "the prompt never reached the screen: " << run.seen;
    ASSERT_TRUE(wait_for_key_read(run));
    ASSERT_TRUE(press_until_shown(run, "Y", SUCCESS, KeyMayBeDropped::after_paused_output))
        << run.seen;
    ASSERT_TRUE(wait_for_exit(run));
    EXPECT_EQ(exit_code(run.wait_status), 0);
    EXPECT_EQ(read_file(volume), repaired_volume(3000, damaged_example()));
}

// A path that holds escape sequences, BEL and a line break: the terminal
// is shown them escaped, a file receives the bytes as they are, and the
// status counts the path as typed.
TEST_F(EndToEnd, PathCannotDriveTheTerminal)
{
    const std::string path = dir + "/x\x1b[2J\x1b]0;T\x07\nline\xc2\x9b"
                                   "2J\xff"
                                   "\xc5\x82.pgd";
    const std::string shown = dir + "/x\\x1b[2J\\x1b]0;T\\x07\\x0aline\\xc2\\x9b"
                                    "2J\\xff"
                                    "\xc5\x82.pgd";
    TerminalRun run;
    start_in_terminal(run, {TOOL, path});
    ASSERT_TRUE(wait_for_exit(run));
    EXPECT_EQ(after_banner(run.seen), "\"" + shown + "\": Open failed.\n");
    EXPECT_EQ(exit_code(run.wait_status), open_failed_status(path));

    const DetachedRun to_pipe = run_detached({TOOL, path});
    EXPECT_EQ(after_banner(to_pipe.out), open_failed_line(path));
    EXPECT_EQ(exit_code(to_pipe.wait_status), open_failed_status(path));
}

}  // namespace
