// The dialogue on a POSIX terminal in the moments users hit: a copy left
// behind by a shell that exited, a terminal closed under a copy, SIGSTOP,
// another reader of the terminal, an answer sent the instant the prompt
// shows, a stopped copy and a second one, copies on two terminals, and
// system calls that fail. The real binary, in a pty, under real shells.
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <sstream>
#include <string>
#include <sys/file.h>
#include <termios.h>
#include <unistd.h>
#include <vector>

#include "end_to_end_fixture.h"

namespace {

// The tool's process working on `volume`, found by its command line (the
// volume last, and no shell's -c): for a tool started inside a pipeline,
// where no shell prints its number.
pid_t pid_of_tool_on(const std::string& volume)
{
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator("/proc", error)) {
        std::ifstream cmdline(entry.path() / "cmdline");
        std::vector<std::string> args;
        for (std::string arg; std::getline(cmdline, arg, '\0');) {
            args.push_back(arg);
        }
        const pid_t pid =
            static_cast<pid_t>(std::strtol(entry.path().filename().c_str(), nullptr, 10));
        if (pid > 0 && !args.empty() && args.back() == volume &&
            std::find(args.begin(), args.end(), "-c") == args.end() && !process_ended(pid)) {
            return pid;
        }
    }
    return -1;
}

bool volume_is_unlocked(const std::string& path)
{
    const HeldFile file(path, O_RDWR);
    return file.fd >= 0 && flock(file.fd, LOCK_EX | LOCK_NB) == 0;
}

// A shell script left a copy behind in the background and exited: no shell
// can ever bring it to the foreground. It gives the terminal back as it
// was, whether it had made it raw or not yet, ends, and lets go of the
// volume.
TEST_F(EndToEnd, OrphanedCopyGivesTheTerminalBackAndEnds)
{
    const Bytes original = volume_bytes(3000, damaged_example());
    // The parent exits at once, or after the copy has asked.
    for (const char* parent_stays : {"0", "0.5"}) {
        ASSERT_TRUE(write_file(volume, original));
        const std::string script =
            std::string(R"(set -m; sh -c '"$0" "$1" & echo "pid=$!"; sleep )") + parent_stays +
            R"(' "$0" "$1"; echo "parent gone"; sleep 4)";
        TerminalRun run;
        start_in_terminal(run, {"/bin/bash", "-c", script, TOOL, volume});
        ASSERT_TRUE(wait_for(run, "parent gone")) << run.seen;
        const pid_t tool = number_after(run.seen, "pid=");
        ASSERT_GT(tool, 0);
        EXPECT_TRUE(wait_until_ended(tool, 3000)) << "left behind for ever: " << parent_stays;
        EXPECT_TRUE(same_mode(terminal_mode(run), run.mode_before)) << parent_stays;
        EXPECT_TRUE(volume_is_unlocked(volume));
        EXPECT_EQ(read_file(volume), original);
        kill(run.pid, SIGKILL);
        wait_for_exit(run);
    }
}

// Started under nohup, in the background and disowned, or in the
// foreground: when the terminal closes, the copy ends (it neither waits
// nor spins for ever) and the volume is as it was.
TEST_F(EndToEnd, CopyEndsWhenItsTerminalCloses)
{
    const Bytes original = volume_bytes(3000, damaged_example());
    const std::string out = dir + "/nohup.out";
    for (const char* start : {R"(set -m; nohup "$0" "$1" > "$2" 2>&1 & echo "pid=$!"; disown)",
                              R"(nohup "$0" "$1" > "$2" 2>&1 & echo "pid=$!")"}) {
        ASSERT_TRUE(write_file(volume, original));
        TerminalRun run;
        start_in_terminal(
            run, {"/bin/bash", "-c", std::string(start) + "; sleep 60", TOOL, volume, out});
        ASSERT_TRUE(wait_for(run, "pid=")) << run.seen;
        const pid_t tool = number_after(run.seen, "pid=");
        ASSERT_GT(tool, 0);
        sleep_ms(500);
        // The terminal window closes: its shell is gone and so is the pty.
        kill(run.pid, SIGKILL);
        wait_for_exit(run);
        EXPECT_TRUE(wait_until_ended(tool, 3000)) << start;
        EXPECT_EQ(read_file(volume), original) << start;
        EXPECT_TRUE(volume_is_unlocked(volume));
    }
}

// SIGSTOP cannot be caught: the shell puts its own mode back meanwhile.
// After fg the copy makes the terminal raw again, and one Y answers.
TEST_F(EndToEnd, RawAgainAfterSigstopAndFg)
{
    ASSERT_TRUE(write_file(volume, volume_bytes(3000, damaged_example())));
    const std::string script = R"(set -m; "$0" "$1"; echo "stopped=$?"; )"
                               R"(IFS= read -r go; fg; echo "status=$?")";
    TerminalRun run;
    start_in_terminal(run, {"/bin/bash", "-c", script, TOOL, volume});
    ASSERT_TRUE(wait_for(run, ASKED)) << run.seen;
    ASSERT_TRUE(wait_for_key_read(run));
    const pid_t group = tcgetpgrp(run.master);
    ASSERT_GT(group, 0);
    ASSERT_EQ(kill(-group, SIGSTOP), 0);
    ASSERT_TRUE(wait_for(run, "stopped=")) << run.seen;
    ASSERT_EQ(tcsetattr(run.slave, TCSANOW, &run.mode_before), 0);  // as an interactive shell does

    type_keys(run, "go\n");
    ASSERT_TRUE(wait_for_times(run, ASKED, 2)) << "no prompt after fg: " << run.seen;
    ASSERT_TRUE(wait_for_key_read(run, 3000)) << "raw again after fg: " << run.seen;
    ASSERT_TRUE(press_until_shown(run, "Y", "status=")) << run.seen;
    ASSERT_TRUE(wait_for_exit(run));
    EXPECT_NE(run.seen.find("Restoring..Ok.status=0"), std::string::npos) << run.seen;
    EXPECT_EQ(read_file(volume), repaired_volume(3000, damaged_example()));
    EXPECT_TRUE(same_mode(run.mode_after, run.mode_before));
}

// Another program reads the same terminal and takes the byte first: the
// copy is never left blocked in a read, so SIGTERM still ends it at once,
// with the terminal given back.
TEST_F(EndToEnd, SigtermEndsTheCopyWhenAnotherReaderTookTheKey)
{
    const Bytes original = volume_bytes(3000, damaged_example());
    for (int round = 0; round < 3; ++round) {
        ASSERT_TRUE(write_file(volume, original));
        TerminalRun run;
        start_in_terminal(run, {"/bin/sh", "-c", R"(cat > /dev/null | "$0" "$1")", TOOL, volume});
        ASSERT_TRUE(wait_for(run, ASKED)) << run.seen;
        ASSERT_TRUE(wait_for_key_read(run));
        const pid_t tool = pid_of_tool_on(volume);
        ASSERT_GT(tool, 0);
        type_keys(run, "x");
        sleep_ms(300);
        kill(tool, SIGTERM);
        EXPECT_TRUE(wait_until_ended(tool, 1000)) << "round " << round;
        EXPECT_TRUE(same_mode(terminal_mode(run), run.mode_before)) << "round " << round;
        kill(-tcgetpgrp(run.master), SIGKILL);
        wait_for_exit(run);
        EXPECT_EQ(read_file(volume), original);
    }
}

// A script that answers the moment the prompt shows is answered: the
// terminal is raw before the prompt appears. A key typed before the prompt
// is dropped, and is no answer.
TEST_F(EndToEnd, AnswerTheInstantThePromptShowsAndNotBefore)
{
    for (int round = 0; round < 20; ++round) {
        ASSERT_TRUE(write_file(volume, volume_bytes(3000, damaged_example())));
        TerminalRun run;
        start_in_terminal(run, {TOOL, volume});
        ASSERT_TRUE(wait_for(run, ASKED)) << run.seen;
        type_keys(run, "Y");
        ASSERT_TRUE(wait_for_exit(run));
        ASSERT_EQ(after_banner(run.seen), ASKED + ACCEPTED + SUCCESS) << "round " << round;
        EXPECT_EQ(read_file(volume), repaired_volume(3000, damaged_example()));
    }

    const Bytes original = volume_bytes(3000, damaged_example());
    ASSERT_TRUE(write_file(volume, original));
    TerminalRun run;
    start_in_terminal(run, {TOOL, volume});
    type_keys(run, "Y");  // typed ahead, as the tool starts
    ASSERT_TRUE(wait_for(run, ASKED)) << run.seen;
    sleep_ms(300);
    EXPECT_TRUE(still_running(run)) << "a key typed before the prompt answered it";
    type_keys(run, "n");
    ASSERT_TRUE(wait_for_exit(run));
    EXPECT_EQ(read_file(volume), original);
}

// A copy stopped at its prompt gives up its turn: a second copy on the same
// terminal asks at once. The first asks again after fg.
TEST_F(EndToEnd, StoppedCopyLetsASecondCopyAsk)
{
    const std::string second = dir + "/second.pgd";
    const Bytes original = volume_bytes(3000, damaged_example());
    ASSERT_TRUE(write_file(volume, original));
    ASSERT_TRUE(write_file(second, original));
    const std::string script = R"(set -m; "$0" "$1"; echo "stopped=$?"; "$0" "$2"; )"
                               R"(echo "second=$?"; fg; echo "first=$?")";
    TerminalRun run;
    start_in_terminal(run, {"/bin/bash", "-c", script, TOOL, volume, second});
    ASSERT_TRUE(wait_for(run, ASKED)) << run.seen;
    ASSERT_TRUE(wait_for_key_read(run));
    ASSERT_EQ(kill(-tcgetpgrp(run.master), SIGTSTP), 0);
    ASSERT_TRUE(wait_for(run, "stopped=")) << run.seen;

    ASSERT_TRUE(wait_for_times(run, ASKED, 2, 3000)) << "the second copy waits: " << run.seen;
    ASSERT_TRUE(wait_for_key_read(run));
    ASSERT_TRUE(press_until_shown(run, "n", "second=0")) << run.seen;
    ASSERT_TRUE(wait_for_times(run, ASKED, 3)) << "the first asks again after fg: " << run.seen;
    ASSERT_TRUE(wait_for_key_read(run));
    ASSERT_TRUE(press_until_shown(run, "Y", "first=0")) << run.seen;
    ASSERT_TRUE(wait_for_exit(run));
    EXPECT_EQ(read_file(second), original);
    EXPECT_EQ(read_file(volume), repaired_volume(3000, damaged_example()));
    EXPECT_TRUE(same_mode(run.mode_after, run.mode_before));
}

// Under nohup no standard descriptor is the terminal: copies on two
// terminals still ask at the same time, neither waiting for the other.
TEST_F(EndToEnd, CopiesUnderNohupOnTwoTerminalsAskAtOnce)
{
    if (TOOL_EMULATED) {
        GTEST_SKIP() << NO_DEVICE_NAME_UNDER_EMULATOR;
    }
    const std::string second = dir + "/second.pgd";
    ASSERT_TRUE(write_file(volume, volume_bytes(3000, damaged_example())));
    ASSERT_TRUE(write_file(second, volume_bytes(3000, damaged_example())));
    const std::string script = R"(nohup "$0" "$1" > "$1.out" 2>&1; echo "status=$?")";
    TerminalRun first;
    TerminalRun other;
    start_in_terminal(first, {"/bin/sh", "-c", script, TOOL, volume});
    start_in_terminal(other, {"/bin/sh", "-c", script, TOOL, second});
    ASSERT_TRUE(wait_for(first, ASKED)) << first.seen;
    ASSERT_TRUE(wait_for(other, ASKED, 3000)) << "the second terminal waits for the first";
    for (TerminalRun* run : {&first, &other}) {
        ASSERT_TRUE(wait_for_key_read(*run));
        ASSERT_TRUE(press_until_shown(*run, "n", "status=0")) << run->seen;
        ASSERT_TRUE(wait_for_exit(*run));
        EXPECT_TRUE(same_mode(run->mode_after, run->mode_before));
    }
}

// In the background with its stop signals ignored, a copy cannot stop
// itself: it waits, never touching the terminal's mode, and asks after fg.
TEST_F(EndToEnd, BackgroundCopyWithStopsIgnoredNeverTouchesTheMode)
{
    ASSERT_TRUE(write_file(volume, volume_bytes(3000, damaged_example())));
    const std::string script = R"(set -m; (trap '' TTIN TTOU; exec "$0" "$1") & )"
                               R"(echo started; IFS= read -r go; fg; echo "status=$?")";
    TerminalRun run;
    start_in_terminal(run, {"/bin/bash", "-c", script, TOOL, volume});
    ASSERT_TRUE(wait_for(run, "started")) << run.seen;
    for (int look = 0; look < 100; ++look) {
        ASSERT_TRUE(same_mode(terminal_mode(run), run.mode_before))
            << "after " << look * 10 << " ms";
        sleep_ms(10);
    }
    EXPECT_EQ(run.seen.find(ASKED), std::string::npos);
    type_keys(run, "go\n");
    ASSERT_TRUE(wait_for(run, ASKED)) << run.seen;
    ASSERT_TRUE(wait_for_key_read(run));
    ASSERT_TRUE(press_until_shown(run, "n", "status=0")) << run.seen;
    ASSERT_TRUE(wait_for_exit(run));
    EXPECT_TRUE(same_mode(run.mode_after, run.mode_before));
}

// ---- System calls that fail ------------------------------------------------

// The calls the tool makes of one kind, in order, as strace names them.
std::vector<std::string> traced_calls(const std::string& dir, const std::string& volume,
                                      const std::string& kind)
{
    const std::string trace = dir + "/trace.txt";
    TerminalRun run;
    start_in_terminal(run, strace_with({"-e", "trace=" + kind, "-o", trace}, {TOOL, volume}));
    if (wait_for(run, ASKED)) {
        wait_for_key_read(run);
        type_keys(run, "n");
    }
    wait_for_exit(run);
    std::ifstream lines(trace);
    std::vector<std::string> calls;
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind(kind + "(", 0) == 0) {
            calls.push_back(line);
        }
    }
    return calls;
}

// Runs the tool with the `index`th call of `kind` failing with `error`,
// and answers Y if it asks. A failure can make standard output count as
// another place than the terminal: the prompt is then printed there before
// the terminal is claimed, and a key typed before the claim is dropped as
// typed ahead, the prompt then shown again on the terminal. So Y is typed
// again only after that, until an answer shows: "Restoring.." or "Restore
// Aborted.", never a text the prompt holds itself.
TerminalRun run_with_failure(const std::string& volume, const std::string& kind, std::size_t index,
                             const char* error)
{
    TerminalRun run;
    start_in_terminal(
        run, strace_with({"-o", "/dev/null", "-e", "trace=" + kind, "-e",
                          "inject=" + kind + ":error=" + error + ":when=" + std::to_string(index)},
                         {TOOL, volume}));
    const std::vector<std::string> answers = {"Restoring..", "Restore Aborted."};
    if (wait_for(run, ASKED, 3000)) {
        // Raw mode taken, or an answer shown without a key (the failure
        // made the copy decline).
        for (int waited = 0; waited < 3000 && still_running(run); waited += 20) {
            if (times_shown(run, answers[0]) + times_shown(run, answers[1]) > 0) {
                break;
            }
            if (wait_for_key_read(run, 0)) {
                press_until_any_shown(run, "Y", answers);
                break;
            }
            (void)wait_for(run, "\x01", 20);  // nothing to find: reads for 20 ms
        }
    }
    wait_for_exit(run);
    return run;
}

// With the file flags unreadable the file is refused, never written with
// flags made up from the failure (O_APPEND would add the block at the end).
// With the terminal's foreground unreadable at any moment, the terminal
// is given back as it was and the volume is left or repaired in place.
TEST_F(EndToEnd, FailedSystemCallsKeepTheVolumeAndTheTerminal)
{
    if (TOOL_EMULATED) {
        GTEST_SKIP() << "the tool runs under an emulator: strace would fail the emulator's "
                        "system calls, not the tool's";
    }
    const Bytes original = volume_bytes(3000, damaged_example());
    const Bytes repaired = repaired_volume(3000, damaged_example());
    struct Case {
        const char* kind;
        const char* marker;  // which calls of that kind fail
        const char* error;
    };
    int injected = 0;
    for (const Case& c : {Case{"fcntl", "F_GETFL", "EIO"}, Case{"ioctl", "TIOCGPGRP", "ENOTTY"}}) {
        ASSERT_TRUE(write_file(volume, original));
        const std::vector<std::string> calls = traced_calls(dir, volume, c.kind);
        ASSERT_FALSE(calls.empty()) << "strace saw no " << c.kind;
        for (std::size_t i = 0; i < calls.size() && i < 60; ++i) {
            if (calls[i].find(c.marker) == std::string::npos) {
                continue;
            }
            ++injected;
            ASSERT_TRUE(write_file(volume, original));
            const TerminalRun run = run_with_failure(volume, c.kind, i + 1, c.error);
            const Bytes after = read_file(volume);
            EXPECT_TRUE(after == original || after == repaired) << c.marker << " #" << i + 1;
            EXPECT_TRUE(same_mode(run.mode_after, run.mode_before)) << c.marker << " #" << i + 1;
            if (after == repaired) {
                EXPECT_NE(run.seen.find("Ok."), std::string::npos) << run.seen;
            }
        }
    }
    EXPECT_GT(injected, 1);
}

}  // namespace
