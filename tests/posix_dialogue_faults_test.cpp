// The dialogue on a POSIX terminal when other programs act on the terminal
// or on the copy while it asks: a mode set from outside, a stop sent from
// outside, a paste cut by a stop or a mode change, output paused, a copy
// orphaned with SIGTTIN ignored, copies that reach their terminal only
// through /dev/tty, a user who cannot open the terminal by name, and an
// ending signal, a bg or a mode change around a stop. The real binary, in
// a pty, under real shells or the tests' job shell.
#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <pwd.h>
#include <stdlib.h>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <termios.h>
#include <unistd.h>
#include <vector>

#include "end_to_end_fixture.h"

namespace {

const std::string JOB_SHELL = JOB_SHELL_BINARY;

std::string terminal_name(const TerminalRun& run)
{
    char name[128] = {};
    return ptsname_r(run.master, name, sizeof name) == 0 ? name : "";
}

// Another program (stty -F, as from another window) sets `settings` on
// the run's terminal by its name.
bool stty_from_outside(const TerminalRun& run, const std::vector<std::string>& settings)
{
    std::vector<std::string> argv = {"stty", "-F", terminal_name(run)};
    argv.insert(argv.end(), settings.begin(), settings.end());
    return exit_code(run_detached(argv).wait_status) == 0;
}

std::string words(const std::vector<std::string>& settings)
{
    std::string joined;
    for (const std::string& word : settings) {
        joined += (joined.empty() ? "" : " ") + word;
    }
    return joined;
}

bool wait_for_mode(const TerminalRun& run, const struct termios& mode, int timeout_ms)
{
    for (int waited = 0; waited < timeout_ms; waited += 10) {
        if (same_mode(terminal_mode(run), mode)) {
            return true;
        }
        sleep_ms(10);
    }
    return same_mode(terminal_mode(run), mode);
}

// Until no line editing, echo or signal keys are on: the tool's raw mode
// taken again, whatever else another program changed.
bool wait_until_raw(const TerminalRun& run)
{
    const tcflag_t cooked = ICANON | ECHO | ISIG;
    for (int waited = 0; waited < 3000; waited += 10) {
        if ((terminal_mode(run).c_lflag & cooked) == 0) {
            return true;
        }
        sleep_ms(10);
    }
    return false;
}

bool volume_is_unlocked(const std::string& path)
{
    const HeldFile file(path, O_RDWR);
    return file.fd >= 0 && flock(file.fd, LOCK_EX | LOCK_NB) == 0;
}

// ---- A: a mode set from outside at the prompt ------------------------------

// Another program sets a mode on the terminal while the copy waits at its
// prompt. The copy makes the terminal raw again, and after the answer the
// terminal holds the mode it had before the copy took it, never a mix of
// the outside change and the tool's raw mode (-isig -iexten -ixon -icrnl).
TEST_F(EndToEnd, ModeSetFromOutsideAtThePromptIsNotGivenBack)
{
    const Bytes original = volume_bytes(3000, damaged_example());
    const std::vector<std::vector<std::string>> changes = {
        {"icanon", "echo"},              // a line-editing program
        {"isig"},                        // signals from the keyboard only
        {"icanon", "echo", "-echoctl"},  // and a flag the raw mode leaves alone
    };
    for (const std::vector<std::string>& change : changes) {
        ASSERT_TRUE(write_file(volume, original));
        TerminalRun run;
        const EndsTheRun ends_run(run);
        start_at_prompt(run);
        ASSERT_TRUE(stty_from_outside(run, change)) << words(change);
        ASSERT_TRUE(wait_for_times(run, ASKED, 2)) << "no prompt again: " << run.seen;
        ASSERT_TRUE(wait_until_raw(run)) << "raw again after " << words(change);
        ASSERT_TRUE(press_until_shown(run, "n", DECLINED)) << words(change) << ": " << run.seen;
        ASSERT_TRUE(wait_for_exit(run));
        EXPECT_TRUE(same_mode(run.mode_after, run.mode_before))
            << "the mode given back holds " << words(change);
        EXPECT_EQ(read_file(volume), original);
    }
}

// ---- G: stopped at the prompt from outside, then fg ------------------------

struct OutsideStop {
    int stop;
    // bash's fg, and the mode put back while stopped as an interactive
    // shell does; or the job shell, which leaves the mode alone, and a
    // continue in the foreground.
    bool bash_puts_its_mode_back;
};

void stopped_from_outside_then_fg(const std::string& volume, const OutsideStop& c)
{
    ASSERT_TRUE(write_file(volume, volume_bytes(3000, damaged_example())));
    const std::string script = R"(set -m; "$0" "$1"; echo "stopped=$?"; )"
                               R"(IFS= read -r go; fg; echo "status=$?")";
    TerminalRun run;
    const EndsTheRun ends_run(run);
    if (c.bash_puts_its_mode_back) {
        start_in_terminal(run, {"/bin/bash", "-c", script, TOOL, volume});
    } else {
        start_in_terminal(run, {JOB_SHELL, TOOL, volume});
    }
    const pid_t tool = asking_copy(run);
    ASSERT_GT(tool, 0) << run.seen;
    ASSERT_EQ(kill(tool, c.stop), 0);
    if (c.bash_puts_its_mode_back) {
        ASSERT_TRUE(wait_for(run, "stopped=")) << run.seen;
        ASSERT_EQ(tcsetattr(run.slave, TCSANOW, &run.mode_before), 0);
    } else {
        ASSERT_TRUE(wait_for_state(tool, 'T', 3000));
        const std::string notice = "\n[1]+  Stopped\n";  // as a shell shows it
        ASSERT_EQ(write(run.slave, notice.data(), notice.size()),
                  static_cast<ssize_t>(notice.size()));
    }
    EXPECT_EQ(times_shown(run, ASKED), 1);

    if (c.bash_puts_its_mode_back) {
        type_keys(run, "go\n");
    } else {
        ASSERT_EQ(kill(tool, SIGCONT), 0);
    }
    ASSERT_TRUE(wait_for_times(run, ASKED, 2)) << "no prompt after fg: " << run.seen;
    ASSERT_TRUE(wait_for_key_read(run));
    ASSERT_TRUE(press_until_shown(run, "Y", SUCCESS)) << run.seen;
    ASSERT_TRUE(wait_for_exit(run));
    EXPECT_EQ(times_shown(run, ASKED), 2);
    EXPECT_NE(run.seen.find(ASKED + ACCEPTED + SUCCESS), std::string::npos) << run.seen;
    EXPECT_EQ(read_file(volume), repaired_volume(3000, damaged_example()));
    EXPECT_TRUE(same_mode(run.mode_after, run.mode_before));
}

// Another program stops the copy at its prompt (by its process number);
// meanwhile a shell's messages cover the screen. After fg the prompt is
// shown again before a key counts, and a lone Y then repairs. SIGSTOP
// cannot be held: the terminal keeps the tool's raw mode while stopped
// unless the shell puts its own mode back.
TEST_F(EndToEnd, PromptIsShownAgainAfterAStopFromOutsideAndFg)
{
    for (const OutsideStop& c : {OutsideStop{SIGTSTP, true}, OutsideStop{SIGSTOP, true},
                                 OutsideStop{SIGTSTP, false}, OutsideStop{SIGSTOP, false}}) {
        SCOPED_TRACE("signal " + std::to_string(c.stop) +
                     (c.bash_puts_its_mode_back ? " under bash" : " under the job shell"));
        stopped_from_outside_then_fg(volume, c);
    }
}

// ---- B: a paste cut by a stop or by a mode change ---------------------------

struct PasteCut {
    const char* what;
    int stop;            // sent to the copy between Y and "es", or 0
    tcflag_t set_lflag;  // set on the terminal between Y and "es", or 0
};

// One paste of "Yes" cut as `cut` says, at a copy run by the job shell.
void paste_cut_at_the_prompt(const std::string& volume, const PasteCut& cut)
{
    const Bytes original = volume_bytes(3000, damaged_example());
    ASSERT_TRUE(write_file(volume, original));
    TerminalRun run;
    const EndsTheRun ends_run(run);
    start_in_terminal(run, {JOB_SHELL, TOOL, volume});
    const pid_t tool = asking_copy(run);
    ASSERT_GT(tool, 0) << run.seen;
    struct termios changed = terminal_mode(run);
    changed.c_lflag |= cut.set_lflag;

    type_keys(run, "Y");
    if (cut.stop != 0) {
        kill(tool, cut.stop);
    } else {
        tcsetattr(run.slave, TCSANOW, &changed);
    }
    type_keys(run, "es");
    if (cut.stop != 0) {
        ASSERT_TRUE(wait_for_state(tool, 'T', 3000));
        sleep_ms(200);
        kill(tool, SIGCONT);  // fg: the job shell left the copy in the foreground
    }

    const bool declined = wait_for(run, DECLINED, 3000);
    if (!declined && still_running(run)) {
        // Still waiting (the whole paste was dropped unread): the prompt is
        // shown again, and a fresh lone Y answers.
        EXPECT_EQ(read_file(volume), original);
        ASSERT_TRUE(wait_for_times(run, ASKED, 2)) << "no prompt after the cut: " << run.seen;
        ASSERT_TRUE(press_until_shown(run, "Y", SUCCESS)) << run.seen;
        ASSERT_TRUE(wait_for_exit(run));
        EXPECT_EQ(read_file(volume), repaired_volume(3000, damaged_example()));
    } else {
        ASSERT_TRUE(wait_for_exit(run));
        EXPECT_TRUE(declined) << run.seen;
        EXPECT_EQ(read_file(volume), original) << "the paste answered: " << run.seen;
    }
    EXPECT_TRUE(same_mode(run.mode_after, run.mode_before));
}

// "Yes" is pasted, and between its Y and the rest the copy is stopped (and
// continued in the foreground, as by fg) or another program changes the
// terminal's mode. Whatever followed the Y was dropped meanwhile, so
// nobody can tell the Y came alone: it is no answer. The copy declines,
// or keeps waiting and a fresh lone Y then repairs.
TEST_F(EndToEnd, PasteCutByAStopOrAModeChangeIsNoAnswer)
{
    for (const PasteCut& cut :
         {PasteCut{"stopped by SIGTSTP", SIGTSTP, 0},
          PasteCut{"icanon and echo set", 0, ICANON | ECHO}, PasteCut{"isig set", 0, ISIG}}) {
        // The cut must land within the key's gap, which a loaded machine
        // may miss: a few rounds.
        for (int round = 0; round < 3; ++round) {
            SCOPED_TRACE(std::string(cut.what) + ", round " + std::to_string(round));
            paste_cut_at_the_prompt(volume, cut);
        }
    }
}

// ---- C: output paused before the prompt -----------------------------------

// Another program pauses the terminal's output (tcflow TCOOFF, as Ctrl+S
// does) before the prompt is written: a Y typed while the prompt cannot
// be seen is typed blind and answers nothing. Once output resumes and the
// prompt shows, the copy is still waiting, and a Y typed then repairs.
// Standard output goes to a file, so that only the prompt meets the pause.
TEST_F(EndToEnd, KeyTypedWhileOutputIsPausedIsNoAnswer)
{
    const Bytes original = volume_bytes(3000, damaged_example());
    ASSERT_TRUE(write_file(volume, original));
    const std::string out = dir + "/out.txt";
    TerminalRun run;
    const EndsTheRun ends_run(run);
    start_in_terminal(
        run, {"/bin/sh", "-c", R"(IFS= read -r go; exec "$0" "$1" > "$2")", TOOL, volume, out});
    {
        // Another program's hold on the terminal, by its name.
        const HeldFile by_name(terminal_name(run), O_RDWR | O_NOCTTY);
        ASSERT_GE(by_name.fd, 0);
        ASSERT_EQ(tcflow(by_name.fd, TCOOFF), 0);
        type_keys(run, "go\n");
        ASSERT_TRUE(wait_for_key_read(run)) << "the copy never claimed the terminal";
        EXPECT_FALSE(wait_for(run, ASKED, 500)) << "output was paused: " << run.seen;

        type_keys(run, "Y");  // blind: the prompt is not on the screen
        sleep_ms(500);
        ASSERT_TRUE(still_running(run));
        ASSERT_EQ(tcflow(by_name.fd, TCOON), 0);
    }
    ASSERT_TRUE(wait_for(run, ASKED)) << "the prompt never reached the screen: " << run.seen;
    sleep_ms(700);
    EXPECT_TRUE(still_running(run)) << "the key typed blind answered: " << run.seen;
    EXPECT_EQ(read_file(volume), original);

    ASSERT_TRUE(press_until_shown(run, "Y", ASKED + ACCEPTED_ON_CONSOLE)) << run.seen;
    ASSERT_TRUE(wait_for_exit(run));
    EXPECT_EQ(read_file(volume), repaired_volume(3000, damaged_example()));
    EXPECT_TRUE(same_mode(run.mode_after, run.mode_before));
}

// ---- F: an orphaned copy that ignores SIGTTIN ------------------------------

// A script with SIGTTIN ignored starts the copy with & and exits: the copy
// can never be stopped to wait for fg, and no shell can ever bring it to
// the foreground. It declines within seconds, the volume as it was and
// unlocked, so that a next run on the same volume repairs. The parent
// exits at once or after the copy has asked; from a script with job
// control, or typed at an interactive shell.
TEST_F(EndToEnd, OrphanedCopyIgnoringSigttinEnds)
{
    const Bytes original = volume_bytes(3000, damaged_example());
    struct Case {
        bool interactive;
        const char* parent_stays;
    };
    for (const Case& c :
         {Case{false, "0"}, Case{false, "0.5"}, Case{true, "0"}, Case{true, "0.5"}}) {
        const std::string label = std::string(c.interactive ? "interactive" : "script") +
                                  ", parent stays " + c.parent_stays;
        ASSERT_TRUE(write_file(volume, original));
        const std::string parent = std::string(R"(sh -c 'trap "" TTIN; "$0" "$1" & )") +
                                   R"(echo "pid""=$!"; sleep )" + c.parent_stays + "' ";
        TerminalRun run;
        const EndsTheRun ends_run(run);
        if (c.interactive) {
            start_in_terminal(run, {"/bin/bash", "--norc", "--noprofile", "+H", "-i"});
            std::string typed = parent;
            typed += "'" + TOOL + "' '" + volume + "'; echo \"parent\"\" gone\"\n";
            type_keys(run, typed);
        } else {
            start_in_terminal(run,
                              {"/bin/bash", "-c",
                               "set -m; " + parent + R"("$0" "$1"; echo "parent gone"; sleep 8)",
                               TOOL, volume});
        }
        ASSERT_TRUE(wait_for(run, "parent gone")) << label << ": " << run.seen;
        const pid_t tool = number_after(run.seen, "pid=");
        ASSERT_GT(tool, 0);
        const bool ended = wait_until_ended(tool, 4000);
        if (!ended) {
            kill(tool, SIGKILL);  // it would run for ever
        }
        EXPECT_TRUE(ended) << label << ": left behind for ever";
        EXPECT_TRUE(wait_for(run, DECLINED, 2000)) << label << ": " << run.seen;
        if (!c.interactive) {
            EXPECT_TRUE(same_mode(terminal_mode(run), run.mode_before)) << label;
        }
        EXPECT_TRUE(volume_is_unlocked(volume)) << label;
        EXPECT_EQ(read_file(volume), original) << label;
        kill(run.pid, SIGKILL);
        wait_for_exit(run);

        TerminalRun next;

        const EndsTheRun ends_next(next);
        start_at_prompt(next);
        ASSERT_TRUE(press_until_shown(next, "Y", SUCCESS)) << label << ": " << next.seen;
        ASSERT_TRUE(wait_for_exit(next));
        EXPECT_EQ(read_file(volume), repaired_volume(3000, damaged_example())) << label;
    }
}

// ---- D: copies on two terminals, each reached through /dev/tty --------------

// Each copy's standard descriptors come through /dev/tty (xargs -o, or
// redirections), which is the same device node for every terminal: the
// copies on two terminals still ask at once, neither waiting for the other.
TEST_F(EndToEnd, CopiesThroughDevTtyOnTwoTerminalsAskAtOnce)
{
    if (TOOL_EMULATED) {
        GTEST_SKIP() << NO_DEVICE_NAME_UNDER_EMULATOR;
    }
    const std::string second = dir + "/second.pgd";
    for (const char* start : {R"(echo "$1" | xargs -o "$0"; echo "status=$?")",
                              R"("$0" "$1" </dev/tty >/dev/tty 2>/dev/tty; echo "status=$?")"}) {
        ASSERT_TRUE(write_file(volume, volume_bytes(3000, damaged_example())));
        ASSERT_TRUE(write_file(second, volume_bytes(3000, damaged_example())));
        TerminalRun first;
        TerminalRun other;
        const EndsTheRun ends_first(first);
        const EndsTheRun ends_other(other);
        start_in_terminal(first, {"/bin/sh", "-c", start, TOOL, volume});
        ASSERT_TRUE(wait_for(first, ASKED)) << first.seen;
        ASSERT_TRUE(wait_for_key_read(first));
        start_in_terminal(other, {"/bin/sh", "-c", start, TOOL, second});
        EXPECT_TRUE(wait_for(other, ASKED, 4000)) << "the second terminal waits: " << start;
        for (TerminalRun* run : {&first, &other}) {
            ASSERT_TRUE(wait_for(*run, ASKED)) << run->seen;
            ASSERT_TRUE(wait_for_key_read(*run));
            ASSERT_TRUE(press_until_shown(*run, "n", "status=0")) << run->seen;
            ASSERT_TRUE(wait_for_exit(*run));
            EXPECT_TRUE(same_mode(run->mode_after, run->mode_before)) << start;
        }
    }
}

// ---- E: a user who cannot open the terminal by name -------------------------

// A folder in /tmp that every user can reach, removed however the test
// ends.
struct SharedFolder {
    SharedFolder()
    {
        char pattern[] = "/tmp/vs-shared-XXXXXX";
        if (mkdtemp(pattern) != nullptr && chmod(pattern, 0777) == 0) {
            path = pattern;
        }
    }
    ~SharedFolder()
    {
        if (!path.empty()) {
            std::filesystem::remove_all(path);
        }
    }
    SharedFolder(const SharedFolder&) = delete;
    SharedFolder& operator=(const SharedFolder&) = delete;
    std::string path;
};

bool copy_executable(const std::string& from, const std::string& to)
{
    std::error_code error;
    std::filesystem::copy_file(from, to, std::filesystem::copy_options::overwrite_existing, error);
    return !error && chmod(to.c_str(), 0755) == 0;
}

// Run as nobody in a terminal that root owns with mode 0600 or 0620,
// nobody cannot open /dev/pts/N by name; /dev/tty still reaches it. Two
// copies from xargs -P2 on that terminal still take turns: one prompt at
// a time, and one Y answers only the copy whose prompt is shown.
TEST_F(EndToEnd, TwoCopiesOfAUserWhoCannotOpenTheTerminalByNameTakeTurns)
{
    if (geteuid() != 0) {
        GTEST_SKIP() << "not root: another user's copies cannot be started";
    }
    if (access("/usr/bin/setpriv", X_OK) != 0 && access("/bin/setpriv", X_OK) != 0) {
        GTEST_SKIP() << "setpriv is missing: another user's copies cannot be started";
    }
    struct passwd entry = {};
    char text[1024];
    struct passwd* nobody = nullptr;
    if (getpwnam_r("nobody", &entry, text, sizeof text, &nobody) != 0 || nobody == nullptr) {
        GTEST_SKIP() << "no user nobody";
    }
    SharedFolder shared;
    ASSERT_FALSE(shared.path.empty());
    const std::string tool = shared.path + "/VolumeSalvager";
    ASSERT_TRUE(copy_executable(TOOL, tool));
    if (access((TOOL + ".target").c_str(), F_OK) == 0) {  // the emulated tool's binary
        ASSERT_TRUE(copy_executable(TOOL + ".target", tool + ".target"));
    }
    const std::vector<std::string> volumes = {shared.path + "/first.pgd",
                                              shared.path + "/second.pgd"};
    const Bytes original = volume_bytes(3000, damaged_example());
    const Bytes repaired = repaired_volume(3000, damaged_example());

    const std::string script =
        R"(printf '%s\n%s\n' "$1" "$2" | xargs -P2 -n1 "$0"; echo "done=$?")";
    for (int round = 0; round < 3; ++round) {
        for (const std::string& path : volumes) {
            ASSERT_TRUE(write_file(path, original));
            ASSERT_EQ(chmod(path.c_str(), 0666), 0);
        }
        TerminalRun run;
        const EndsTheRun ends_run(run);
        start_in_terminal(run, {"setpriv", "--reuid=nobody", "--regid=nogroup", "--clear-groups",
                                "/bin/sh", "-c", script, tool, volumes[0], volumes[1]});
        struct stat device = {};
        ASSERT_EQ(fstat(run.slave, &device), 0);
        if (device.st_uid == nobody->pw_uid || (device.st_mode & 0006) != 0) {
            kill(run.pid, SIGKILL);
            wait_for_exit(run);
            GTEST_SKIP() << "the pseudo-terminal is open to nobody by name (mode " << std::oct
                         << (device.st_mode & 0777) << ")";
        }

        ASSERT_TRUE(wait_for(run, ASKED)) << run.seen;
        ASSERT_TRUE(wait_for_key_read(run));
        // The other copy had its chance to ask too.
        EXPECT_FALSE(wait_for_times(run, ASKED, 2, 1500)) << "two prompts at once: " << run.seen;
        ASSERT_EQ(times_shown(run, ASKED), 1) << run.seen;
        ASSERT_TRUE(press_until_shown(run, "Y", SUCCESS)) << run.seen;
        const int repaired_count = (read_file(volumes[0]) == repaired ? 1 : 0) +
                                   (read_file(volumes[1]) == repaired ? 1 : 0);
        EXPECT_EQ(repaired_count, 1) << "one Y answered " << repaired_count << " copies";

        ASSERT_TRUE(wait_for_times(run, ASKED, 2)) << run.seen;
        ASSERT_TRUE(wait_for_key_read(run));
        EXPECT_FALSE(wait_for_times(run, ASKED, 3, 500)) << run.seen;
        ASSERT_TRUE(press_until_shown(run, "n", DECLINED)) << run.seen;
        ASSERT_TRUE(wait_for(run, "done=0")) << run.seen;
        ASSERT_TRUE(wait_for_exit(run));
        EXPECT_EQ(times_shown(run, ASKED), 2);
        EXPECT_NE(read_file(volumes[0]), read_file(volumes[1])) << "one repaired, one declined";
        EXPECT_TRUE(same_mode(run.mode_after, run.mode_before)) << "round " << round;
    }
}

// ---- Around a stop: an ending signal, bg, a mode set meanwhile -------------

// SIGTERM at the prompt after a stop and a continue in the foreground:
// signals are held again once the copy runs, so the terminal is given back
// before the signal ends it.
TEST_F(EndToEnd, EndingSignalAfterAStopAndContinueGivesTheModeBack)
{
    const Bytes original = volume_bytes(3000, damaged_example());
    ASSERT_TRUE(write_file(volume, original));
    for (const int stop : {SIGTSTP, SIGSTOP}) {
        TerminalRun run;
        const EndsTheRun ends_run(run);
        start_in_terminal(run, {JOB_SHELL, TOOL, volume});
        const pid_t tool = asking_copy(run);
        ASSERT_GT(tool, 0) << run.seen;
        const struct termios raw = terminal_mode(run);
        ASSERT_EQ(kill(tool, stop), 0);
        ASSERT_TRUE(wait_for_state(tool, 'T', 3000)) << stop;
        ASSERT_EQ(kill(tool, SIGCONT), 0);
        ASSERT_TRUE(wait_for_mode(run, raw, 3000)) << "raw again after the continue, " << stop;
        sleep_ms(400);  // back at the prompt, waiting for a key
        ASSERT_EQ(kill(tool, SIGTERM), 0);
        ASSERT_TRUE(wait_for_exit(run)) << stop;
        EXPECT_EQ(exit_code(run.wait_status), 128 + SIGTERM) << stop;
        EXPECT_TRUE(same_mode(run.mode_after, run.mode_before))
            << "SIGTERM after signal " << stop << " and SIGCONT left the raw mode";
    }
    EXPECT_EQ(read_file(volume), original);
}

// SIGSTOP at the prompt under a shell that leaves the mode as it is, keys
// typed while stopped, then bg: in the background the copy gives the mode
// back, drops the keys unread, so that the shell reading a line then gets
// none of them, and waits for fg without declining; after fg a lone Y
// repairs. The shell waits on FIFOs between its steps, so that
// it never reads the terminal.
TEST_F(EndToEnd, KeyTypedWhileStoppedThenBgIsDroppedAndTheCopyWaits)
{
    ASSERT_TRUE(write_file(volume, volume_bytes(3000, damaged_example())));
    const std::string bg_step = dir + "/bg";
    const std::string fg_step = dir + "/fg";
    ASSERT_EQ(mkfifo(bg_step.c_str(), 0600), 0);
    ASSERT_EQ(mkfifo(fg_step.c_str(), 0600), 0);
    const std::string script =
        R"(set -m; "$0" "$1"; echo "stopped=$?"; read go < "$2"; )"
        R"(bg; echo "in background"; read go < "$3"; )"
        R"(IFS= read -r -t 1 line; echo "shell read=[$line]"; fg; echo "status=$?")";
    TerminalRun run;
    const EndsTheRun ends_run(run);
    start_in_terminal(run, {"/bin/bash", "-c", script, TOOL, volume, bg_step, fg_step});
    const pid_t tool = asking_copy(run);
    ASSERT_GT(tool, 0) << run.seen;
    const struct termios raw = terminal_mode(run);
    ASSERT_EQ(kill(tool, SIGSTOP), 0);
    ASSERT_TRUE(wait_for(run, "stopped=")) << run.seen;
    ASSERT_TRUE(same_mode(terminal_mode(run), raw)) << "this shell put its own mode back";

    type_keys(run, "nqwerty\n");
    ASSERT_TRUE(let_the_shell_go_on(bg_step));
    ASSERT_TRUE(wait_for(run, "in background")) << run.seen;
    EXPECT_TRUE(wait_for_mode(run, run.mode_before, 3000)) << "raw mode kept in the background";
    EXPECT_TRUE(wait_for_state(tool, 'T', 3000)) << "the copy waits for fg, stopped";
    EXPECT_FALSE(wait_for(run, DECLINED, 500)) << "the key typed while stopped answered";
    EXPECT_EQ(read_file(volume), volume_bytes(3000, damaged_example()));

    ASSERT_TRUE(let_the_shell_go_on(fg_step));
    ASSERT_TRUE(wait_for(run, "shell read=[")) << run.seen;
    EXPECT_NE(run.seen.find("shell read=[]"), std::string::npos) << "the keys reached the shell";
    ASSERT_TRUE(wait_for_times(run, ASKED, 2)) << "no prompt after fg: " << run.seen;
    ASSERT_TRUE(wait_for_key_read(run));
    ASSERT_TRUE(press_until_shown(run, "Y", "status=")) << run.seen;
    ASSERT_TRUE(wait_for_exit(run));
    EXPECT_NE(run.seen.find(ASKED + ACCEPTED + SUCCESS + "status=0"), std::string::npos)
        << run.seen;
    EXPECT_EQ(read_file(volume), repaired_volume(3000, damaged_example()));
    EXPECT_TRUE(same_mode(run.mode_after, run.mode_before));
}

// Stopped with SIGTSTP, the copy gives the terminal back; another program
// then sets a mode of its own. Continued in the foreground, the copy takes
// the terminal as it finds it: after the answer the terminal holds that
// changed mode, not the one from before the stop.
TEST_F(EndToEnd, ModeSetWhileStoppedIsTheOneGivenBack)
{
    const Bytes original = volume_bytes(3000, damaged_example());
    ASSERT_TRUE(write_file(volume, original));
    TerminalRun run;
    const EndsTheRun ends_run(run);
    start_in_terminal(run, {JOB_SHELL, TOOL, volume});
    const pid_t tool = asking_copy(run);
    ASSERT_GT(tool, 0) << run.seen;
    ASSERT_EQ(kill(tool, SIGTSTP), 0);
    ASSERT_TRUE(wait_for_state(tool, 'T', 3000));
    ASSERT_TRUE(same_mode(terminal_mode(run), run.mode_before)) << "given back when stopped";

    struct termios changed = run.mode_before;
    changed.c_iflag &= ~static_cast<tcflag_t>(IXON);
    changed.c_lflag &= ~static_cast<tcflag_t>(ECHOCTL);
    changed.c_cc[VKILL] = 0x0b;
    ASSERT_EQ(tcsetattr(run.slave, TCSANOW, &changed), 0);
    ASSERT_FALSE(same_mode(terminal_mode(run), run.mode_before));
    ASSERT_EQ(kill(tool, SIGCONT), 0);

    ASSERT_TRUE(wait_for_times(run, ASKED, 2)) << "no prompt after the continue: " << run.seen;
    ASSERT_TRUE(wait_for_key_read(run)) << "raw again after the continue";
    ASSERT_TRUE(press_until_shown(run, "n", DECLINED)) << run.seen;
    ASSERT_TRUE(wait_for_exit(run));
    EXPECT_TRUE(same_mode(run.mode_after, changed)) << "the mode from before the stop came back";
    EXPECT_EQ(read_file(volume), original);
}

// ---- Keys typed while stopped, and signals as the parent left them -------

struct StoppedKey {
    const char* label;
    const char* key;     // typed while the copy is stopped by SIGSTOP
    const char* parent;  // how SIGCONT is left at start: "" as usual,
                         // "ignored" (trap '' CONT) or "blocked"
};

// SIGSTOP at the prompt under a shell that leaves the terminal raw, a key
// typed while the copy is stopped, then a continue in the foreground. The
// screen was someone else's meanwhile: the key answers neither way, the
// prompt is shown again, and only a key typed after it counts. A continue
// is seen whether SIGCONT was left as usual, ignored or blocked.
TEST_F(EndToEnd, KeyTypedWhileStoppedNeverAnswers)
{
    const Bytes original = volume_bytes(3000, damaged_example());
    const std::string ignoring = R"(trap '' CONT; exec "$0" "$1")";
    for (const StoppedKey& c : {StoppedKey{"n", "n", ""}, StoppedKey{"Y", "Y", ""},
                                StoppedKey{"Y, SIGCONT ignored", "Y", "ignored"},
                                StoppedKey{"n, SIGCONT ignored", "n", "ignored"},
                                StoppedKey{"Y, SIGCONT blocked", "Y", "blocked"}}) {
        SCOPED_TRACE(c.label);
        ASSERT_TRUE(write_file(volume, original));
        TerminalRun run;
        const EndsTheRun ends_run(run);
        const std::string how = c.parent;
        if (how == "ignored") {
            start_in_terminal(run, {JOB_SHELL, "/bin/sh", "-c", ignoring, TOOL, volume});
        } else if (how == "blocked") {
            start_in_terminal(run, {"env", "JOB_SHELL_BLOCK=" + std::to_string(SIGCONT), JOB_SHELL,
                                    TOOL, volume});
        } else {
            start_in_terminal(run, {JOB_SHELL, TOOL, volume});
        }
        const pid_t tool = asking_copy(run);
        ASSERT_GT(tool, 0) << run.seen;
        ASSERT_EQ(kill(tool, SIGSTOP), 0);
        ASSERT_TRUE(wait_for_state(tool, 'T', 3000));
        type_keys(run, c.key);
        sleep_ms(100);  // the key is queued while the copy is stopped
        ASSERT_EQ(kill(tool, SIGCONT), 0);

        ASSERT_TRUE(wait_for_times(run, ASKED, 2, 3000)) << "no prompt again: " << run.seen;
        EXPECT_FALSE(wait_for(run, ASKED + "N", 700)) << "the key typed while stopped declined";
        EXPECT_FALSE(wait_for(run, ASKED + "Y", 0)) << "the key typed while stopped repaired";
        ASSERT_TRUE(still_running(run)) << run.seen;
        EXPECT_EQ(read_file(volume), original);
        ASSERT_TRUE(press_until_shown(run, "Y", SUCCESS)) << run.seen;
        ASSERT_TRUE(wait_for_exit(run));
        EXPECT_EQ(read_file(volume), repaired_volume(3000, damaged_example()));
        EXPECT_TRUE(same_mode(run.mode_after, run.mode_before));
    }
}

// A signal blocked when the tool starts stays blocked: SIGTERM sent at the
// prompt does not end a copy whose parent blocked it, and the copy answers
// as usual.
TEST_F(EndToEnd, SignalBlockedAtStartStaysBlocked)
{
    const Bytes original = volume_bytes(3000, damaged_example());
    ASSERT_TRUE(write_file(volume, original));
    TerminalRun run;
    const EndsTheRun ends_run(run);
    start_in_terminal(
        run, {"env", "JOB_SHELL_BLOCK=" + std::to_string(SIGTERM), JOB_SHELL, TOOL, volume});
    const pid_t tool = asking_copy(run);
    ASSERT_GT(tool, 0) << run.seen;
    ASSERT_EQ(kill(tool, SIGTERM), 0);
    sleep_ms(400);
    ASSERT_TRUE(still_running(run)) << "a signal blocked at start ended the copy";
    ASSERT_TRUE(press_until_shown(run, "n", DECLINED)) << run.seen;
    ASSERT_TRUE(wait_for_exit(run));
    EXPECT_EQ(exit_code(run.wait_status), 0);
    EXPECT_TRUE(same_mode(run.mode_after, run.mode_before));
    EXPECT_EQ(read_file(volume), original);
}

}  // namespace
