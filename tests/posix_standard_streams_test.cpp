// What standard output and standard error carry where the usual place of
// the tool's words is taken away: one of them is the volume itself, or the
// terminal hung up before the prompt was answered. The real binary.
#include <gtest/gtest.h>

#include <csignal>
#include <string>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include "end_to_end_fixture.h"

namespace {

std::string text_of(const std::string& path)
{
    const Bytes bytes = read_file(path);
    return std::string(bytes.begin(), bytes.end());
}

// Standard output or error onto the volume, with no terminal (setsid): the
// one that is not the volume carries the banner and the refusal, as
// standard output would; with both onto the volume nothing is said
// anywhere. The volume is never written.
TEST_F(EndToEnd, TheStreamThatIsNotTheVolumeCarriesTheRefusal)
{
    const Bytes original = volume_bytes(3000, damaged_example());
    const std::string safe = dir + "/safe.txt";
    const struct {
        const char* name;
        const char* script;  // "$0" the tool, "$1" the volume, "$2" the safe file
        bool said;           // the safe file carries the banner and the refusal
    } cases[] = {
        {"standard error the volume", R"(exec "$0" "$1" >"$2" 2>>"$1")", true},
        {"standard error the volume, read-write", R"(exec "$0" "$1" >"$2" 2<>"$1")", true},
        {"standard output the volume", R"(exec "$0" "$1" 2>"$2" >>"$1")", true},
        {"standard output the volume, read-write", R"(exec "$0" "$1" 2>"$2" 1<>"$1")", true},
        {"both the volume", R"(: >"$2"; exec "$0" "$1" >>"$1" 2>&1)", false},
    };
    for (const auto& c : cases) {
        ASSERT_TRUE(write_file(volume, original));
        const DetachedRun run = run_detached({"/bin/sh", "-c", c.script, TOOL, volume, safe});
        EXPECT_EQ(exit_code(run.wait_status), open_failed_status(volume)) << c.name;
        EXPECT_EQ(read_file(volume), original) << c.name;
        const std::string said = text_of(safe);
        if (c.said) {
            EXPECT_EQ(after_banner(said), open_failed_line(volume)) << c.name << ": " << said;
        } else {
            EXPECT_EQ(said, "") << c.name;
        }
        EXPECT_EQ(run.out + run.err, "") << c.name;
    }
}

// Reaps a process that is not the test's child but was handed to it as
// the subreaper; -1 when it has not ended within `timeout_ms`.
int wait_for_handed_over(pid_t pid, int timeout_ms)
{
    for (int waited = 0; waited <= timeout_ms; waited += 20) {
        int status = 0;
        if (waitpid(pid, &status, WNOHANG) == pid) {
            return status;
        }
        sleep_ms(20);
    }
    kill(pid, SIGKILL);
    return -1;
}

// `nohup VolumeSalvager v.pgd >o 2>e &`, then the terminal's window is
// closed (its master side closed: the terminal hangs up), while the copy
// is at its prompt or stopped in the background waiting for `fg`: the copy
// declines, leaves the volume alone, and says why on standard error.
TEST_F(EndToEnd, AHungUpTerminalIsTheReasonGiven)
{
    if (TOOL_EMULATED) {
        GTEST_SKIP() << NO_DEVICE_NAME_UNDER_EMULATOR << " (nohup leaves none there)";
    }
    const std::string out = dir + "/o";
    const std::string err = dir + "/e";
    const struct {
        const char* name;
        const char* script;  // prints "pid=" with the copy's process ID
        bool at_prompt;      // else stopped in the background
    } cases[] = {
        {"at its prompt", R"(nohup "$0" "$1" >"$2" 2>"$3" & echo "pid=$!"; wait)", true},
        {"stopped in the background",
         // The shell stays (reading the terminal) until the hang-up: a
         // shell that ended would leave the copy orphaned instead.
         R"(set -m; nohup "$0" "$1" >"$2" 2>"$3" & echo "pid=$!"; read -r line)", false},
    };
    // The copy outlives the shell that started it: it is handed to the
    // test, which can then read its exit status.
    ASSERT_EQ(prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
    for (const auto& c : cases) {
        ASSERT_TRUE(write_file(volume, volume_bytes(3000, damaged_example())));
        TerminalRun run;
        start_in_terminal(run, {"/bin/sh", "-c", c.script, TOOL, volume, out, err});
        ASSERT_TRUE(wait_for(run, "pid=")) << c.name;
        ASSERT_TRUE(wait_for(run, "\n")) << c.name;
        const pid_t copy = number_after(run.seen, "pid=");
        ASSERT_GT(copy, 0) << c.name;
        if (c.at_prompt) {
            ASSERT_TRUE(wait_for(run, ASKED)) << c.name << ": " << run.seen;
            ASSERT_TRUE(wait_for_key_read(run)) << c.name;
        } else {
            for (int waited = 0; process_state(copy) != 'T' && waited < 10000; waited += 10) {
                sleep_ms(10);
            }
            ASSERT_EQ(process_state(copy), 'T') << c.name << ": " << text_of(out) << text_of(err);
        }
        // The window closes: the terminal hangs up.
        close(run.slave);
        close(run.master);
        run.slave = run.master = -1;
        const int status = wait_for_handed_over(copy, 10000);
        (void)waitpid(run.pid, nullptr, 0);
        ASSERT_NE(status, -1) << c.name << ": the copy did not end";
        EXPECT_EQ(exit_code(status), 0) << c.name;
        EXPECT_EQ(read_file(volume), volume_bytes(3000, damaged_example())) << c.name;
        // The prompt is on standard output before the terminal is claimed.
        EXPECT_EQ(after_banner(text_of(out)), ASKED + DECLINED) << c.name;
        EXPECT_NE(text_of(err).find(TERMINAL_GONE_REASON), std::string::npos)
            << c.name << ": " << text_of(err);
    }
    (void)prctl(PR_SET_CHILD_SUBREAPER, 0);
}

}  // namespace
