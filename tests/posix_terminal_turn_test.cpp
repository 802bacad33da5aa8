// The terminal's turn among copies of the tool, through the real binary:
// what outside the terminal cannot hold it, what on the terminal shares
// it (network namespaces, copies with no descriptor to spare, copies with
// none of their standard descriptors on the terminal), and what a copy
// that waits or cannot have a turn says.
#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "end_to_end_fixture.h"

namespace {

std::string terminal_name(const TerminalRun& run)
{
    char name[128] = {};
    return ptsname_r(run.master, name, sizeof name) == 0 ? name : "";
}

bool lock_whole(int fd)
{
    struct flock whole = {};
    whole.l_type = F_WRLCK;
    whole.l_whence = SEEK_SET;
    return fcntl(fd, F_SETLK, &whole) == 0;
}

bool have_setpriv()
{
    return access("/usr/bin/setpriv", X_OK) == 0 || access("/bin/setpriv", X_OK) == 0;
}

// Two copies started on one terminal by `script` ("$0" the tool, "$1" and
// "$2" the volumes), which prints "done=" once both have ended: one prompt
// at a time, each answered with n, and the terminal as it was.
void two_copies_take_turns(const std::string& script, const std::string& first,
                           const std::string& second, const std::string& label)
{
    ASSERT_TRUE(write_file(first, volume_bytes(3000, damaged_example())));
    ASSERT_TRUE(write_file(second, volume_bytes(3000, damaged_example())));
    TerminalRun run;
    start_in_terminal(run, {"/bin/sh", "-c", script, TOOL, first, second});
    for (int turn = 1; turn <= 2; ++turn) {
        ASSERT_TRUE(wait_for_times(run, ASKED, turn)) << label << ": " << run.seen;
        ASSERT_TRUE(wait_for_key_read(run));
        // Long enough for the other copy to have started and asked.
        EXPECT_FALSE(wait_for_times(run, ASKED, turn + 1, 1500))
            << label << ": two prompts at once: " << run.seen;
        // The copy whose standard output is a pipe shows only "N" here.
        ASSERT_TRUE(press_until_shown(run, "n", DECLINED_ON_CONSOLE)) << label << ": " << run.seen;
    }
    ASSERT_TRUE(wait_for(run, "done=")) << label << ": " << run.seen;
    ASSERT_TRUE(wait_for_exit(run));
    EXPECT_TRUE(same_mode(run.mode_after, run.mode_before)) << label;
    EXPECT_EQ(times_shown(run, TURN_WAIT_BEFORE), 1)
        << label << ": the copy that waits says so once: " << run.seen;
}

// The turn is a lock on the terminal device. A process outside the
// terminal's session that holds such a lock (root, from elsewhere) is no
// copy asking here, and keeps no copy from asking; another user cannot
// even open the device to try.
TEST_F(EndToEnd, NothingOutsideTheTerminalHoldsTheTurn)
{
    ASSERT_TRUE(write_file(volume, volume_bytes(3000, damaged_example())));
    TerminalRun run;
    start_in_terminal(run, {"/bin/sh", "-c", R"(IFS= read -r go; exec "$0" "$1")", TOOL, volume});
    const HeldFile from_outside(terminal_name(run), O_RDWR | O_NOCTTY);
    ASSERT_GE(from_outside.fd, 0);
    ASSERT_TRUE(lock_whole(from_outside.fd)) << "errno " << errno;
    if (geteuid() == 0 && have_setpriv()) {
        const DetachedRun nobody =
            run_detached({"setpriv", "--reuid=nobody", "--regid=nogroup", "--clear-groups",
                          "/bin/sh", "-c", R"(exec 3<>"$0" && echo opened)", terminal_name(run)});
        EXPECT_EQ(nobody.out, "") << "another user opened the terminal: it could hold the turn";
    }
    type_keys(run, "go\n");
    ASSERT_TRUE(wait_for(run, ASKED, 3000)) << "a lock from outside held the copy: " << run.seen;
    ASSERT_TRUE(wait_for_key_read(run));
    ASSERT_TRUE(press_until_shown(run, "n", DECLINED)) << run.seen;
    ASSERT_TRUE(wait_for_exit(run));
    EXPECT_EQ(run.seen.find(TURN_WAIT_BEFORE), std::string::npos) << run.seen;
    EXPECT_TRUE(same_mode(run.mode_after, run.mode_before));
}

// Copies on one terminal take turns whatever else differs between them: a
// network namespace of its own, a limit on open files that leaves no
// descriptor to spare, all three standard descriptors off the terminal.
TEST_F(EndToEnd, CopiesOnOneTerminalTakeTurns)
{
    const std::string second = dir + "/second.pgd";
    struct Case {
        const char* label;
        const char* script;
        bool needs_unshare;
        bool needs_spare_descriptors;  // the emulator needs descriptors of its own
    };
    const Case cases[] = {
        {"the second in a network namespace of its own",
         R"("$0" "$1" | (sleep 1; unshare -rn "$0" "$2"); echo "done=$?")", true, false},
        {"no descriptor to spare",
         R"((ulimit -n 5; printf '%s\n%s\n' "$1" "$2" | xargs -P2 -n1 "$0"); echo "done=$?")",
         false, true},
    };
    const bool can_unshare = output_of({"unshare", "-rn", "echo", "yes"}) == "yes";
    for (const Case& c : cases) {
        if (c.needs_unshare && !can_unshare) {
            std::printf("[ SKIPPED  ] %s: unshare -rn is not allowed here\n", c.label);
            continue;
        }
        if (c.needs_spare_descriptors && TOOL_EMULATED) {
            std::printf("[ SKIPPED  ] %s: the tool runs under an emulator, which needs descriptors "
                        "of its own\n",
                        c.label);
            continue;
        }
        two_copies_take_turns(c.script, volume, second, c.label);
    }
}

// With none of their standard descriptors on the terminal, copies find the
// terminal's device by name. Where they cannot (an emulator without
// TIOCGDEV), each declines with the reason rather than risk two prompts at
// once, and the terminal is left as it was.
TEST_F(EndToEnd, CopiesOffTheTerminalTakeTurnsOrDeclineWithTheReason)
{
    const std::string second = dir + "/second.pgd";
    ASSERT_TRUE(write_file(volume, volume_bytes(3000, damaged_example())));
    ASSERT_TRUE(write_file(second, volume_bytes(3000, damaged_example())));
    const std::string script =
        R"(printf '%s\n%s\n' "$1" "$2" | )"
        R"(xargs -P2 -n1 sh -c 'exec "$0" "$1" </dev/null >"$1.out" 2>"$1.err"' "$0"; )"
        R"(echo "done=$?")";
    TerminalRun run;
    start_in_terminal(run, {"/bin/sh", "-c", script, TOOL, volume, second});
    int answered = 0;
    while (!wait_for(run, "done=", 0) && answered < 2) {
        if (!wait_for_times(run, ASKED, answered + 1, 3000)) {
            break;  // no more prompts: the copies declined
        }
        ASSERT_TRUE(wait_for_key_read(run));
        EXPECT_FALSE(wait_for_times(run, ASKED, answered + 2, 700))
            << "two prompts at once: " << run.seen;
        ASSERT_TRUE(press_until_shown(run, "n", DECLINED_ON_CONSOLE)) << run.seen;
        ++answered;
    }
    ASSERT_TRUE(wait_for(run, "done=")) << run.seen;
    ASSERT_TRUE(wait_for_exit(run));
    EXPECT_TRUE(same_mode(run.mode_after, run.mode_before));
    int declined_for_want_of_a_turn = 0;
    for (const std::string& path : {volume, second}) {
        const Bytes err = read_file(path + ".err");
        const std::string said(err.begin(), err.end());
        if (said == NO_TURN_NO_DEVICE) {
            ++declined_for_want_of_a_turn;
        } else {
            EXPECT_TRUE(said.empty() || said.rfind(TURN_WAIT_BEFORE, 0) == 0) << said;
        }
        EXPECT_EQ(read_file(path), volume_bytes(3000, damaged_example()));
    }
    EXPECT_EQ(answered + declined_for_want_of_a_turn, 2) << run.seen;
    if (!TOOL_EMULATED) {
        EXPECT_EQ(answered, 2) << "the device can be named here: " << run.seen;
    }
}

// With no descriptor left to open the terminal, a copy declines and says
// what is missing: not a terminal, which the user is looking at.
TEST_F(EndToEnd, NoDescriptorLeftIsTheReasonGiven)
{
    if (TOOL_EMULATED) {
        GTEST_SKIP() << "the tool runs under an emulator, which needs descriptors of its own";
    }
    ASSERT_TRUE(write_file(volume, volume_bytes(3000, damaged_example())));
    const std::string err = dir + "/err.txt";
    TerminalRun run;
    start_in_terminal(
        run, {"/bin/sh", "-c", R"(exec 2>"$2"; ulimit -n 4; exec "$0" "$1")", TOOL, volume, err});
    ASSERT_TRUE(wait_for_exit(run));
    EXPECT_EQ(exit_code(run.wait_status), 0);
    EXPECT_EQ(after_banner(run.seen), ASKED + DECLINED);
    const Bytes said = read_file(err);
    EXPECT_EQ(std::string(said.begin(), said.end()), NO_DESCRIPTOR_ADVICE);
    EXPECT_TRUE(same_mode(run.mode_after, run.mode_before));
}

}  // namespace
