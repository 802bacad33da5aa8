// The terminal's turn among copies of the tool, through the real binary:
// what outside the terminal cannot hold it, what on the terminal shares
// it (network namespaces, copies with no descriptor to spare, copies with
// none of their standard descriptors on the terminal), what keeps apart
// (a container's terminal of the same number), and what a copy that waits
// or cannot have a turn says.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sched.h>
#include <string>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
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

// A terminal of a container: a pty of a devpts instance of its own,
// mounted in a mount namespace of its own, with the number `number`, so
// that it has the same device number as the host's pty of that number.
// The child mounts the instance, opens ptys there until it has that
// number, hands the test the pty's master and a hold on its terminal
// side, then runs `argv` with that terminal as its controlling terminal
// and standard descriptors. Empty, or the reason it cannot be had here.
std::string container_reason(int channel)
{
    char reason[200] = {};
    const ssize_t got = read(channel, reason, sizeof reason - 1);
    return got > 0 ? std::string(reason, static_cast<std::size_t>(got)) : "the child ended";
}

[[noreturn]] void container_child_fails(int channel, const char* reason)
{
    const std::string said = std::string(reason) + " (errno " + std::to_string(errno) + ")";
    if (write(channel, said.data(), said.size()) < 0) {
        _exit(125);
    }
    _exit(125);
}

// In the child: a mount namespace of its own, in which `directory` holds a
// new devpts instance. A user namespace comes first where the test is not
// root.
void enter_container(int channel, const std::string& directory)
{
    const uid_t uid = geteuid();
    const gid_t gid = getegid();
    if (unshare(CLONE_NEWNS) != 0) {
        if (unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0) {
            container_child_fails(channel, "unshare -m is not allowed here");
        }
        const std::string uid_map = "0 " + std::to_string(uid) + " 1";
        const std::string gid_map = "0 " + std::to_string(gid) + " 1";
        if (!write_file("/proc/self/setgroups", Bytes{'d', 'e', 'n', 'y'}) ||
            !write_file("/proc/self/uid_map", Bytes(uid_map.begin(), uid_map.end())) ||
            !write_file("/proc/self/gid_map", Bytes(gid_map.begin(), gid_map.end()))) {
            container_child_fails(channel, "a user namespace cannot be mapped here");
        }
    }
    if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
        container_child_fails(channel, "mounts cannot be made private here");
    }
    if (mount("devpts", directory.c_str(), "devpts", 0, "newinstance,ptmxmode=0666") != 0) {
        container_child_fails(channel, "a devpts instance of its own cannot be mounted here");
    }
}

void send_descriptors(int channel, int master, int hold)
{
    int fds[2] = {master, hold};
    char byte = 'f';
    struct iovec one = {&byte, 1};
    alignas(struct cmsghdr) char control[CMSG_SPACE(sizeof fds)] = {};
    struct msghdr message = {};
    message.msg_iov = &one;
    message.msg_iovlen = 1;
    message.msg_control = control;
    message.msg_controllen = sizeof control;
    struct cmsghdr* header = CMSG_FIRSTHDR(&message);
    header->cmsg_level = SOL_SOCKET;
    header->cmsg_type = SCM_RIGHTS;
    header->cmsg_len = CMSG_LEN(sizeof fds);
    std::memcpy(CMSG_DATA(header), fds, sizeof fds);
    if (sendmsg(channel, &message, 0) != 1) {
        _exit(125);
    }
}

// False (with nothing received) when the child said why it could not.
bool receive_descriptors(int channel, int& master, int& hold)
{
    int fds[2] = {-1, -1};
    char byte = 0;
    struct iovec one = {&byte, 1};
    alignas(struct cmsghdr) char control[CMSG_SPACE(sizeof fds)] = {};
    struct msghdr message = {};
    message.msg_iov = &one;
    message.msg_iovlen = 1;
    message.msg_control = control;
    message.msg_controllen = sizeof control;
    if (recvmsg(channel, &message, MSG_PEEK) != 1 || byte != 'f') {
        return false;
    }
    (void)recvmsg(channel, &message, 0);
    const struct cmsghdr* header = CMSG_FIRSTHDR(&message);
    if (header == nullptr || header->cmsg_type != SCM_RIGHTS) {
        return false;
    }
    std::memcpy(fds, CMSG_DATA(header), sizeof fds);
    master = fds[0];
    hold = fds[1];
    return true;
}

std::string start_in_container_terminal(TerminalRun& run, const std::string& directory,
                                        unsigned number, const std::vector<std::string>& argv)
{
    int channel[2];
    if (socketpair(AF_UNIX, SOCK_STREAM, 0, channel) != 0) {
        return "no socket pair";
    }
    run.pid = fork();
    if (run.pid == 0) {
        close(channel[0]);
        enter_container(channel[1], directory);
        const std::string ptmx = directory + "/ptmx";
        int master = -1;
        unsigned got = 0;
        // Earlier ptys of the instance stay open, so that each open takes
        // the next number.
        do {
            master = open(ptmx.c_str(), O_RDWR | O_NOCTTY);
            if (master < 0 || ioctl(master, TIOCGPTN, &got) != 0) {
                container_child_fails(channel[1], "no pty in the new devpts instance");
            }
        } while (got < number);
        const int unlocked = 0;
        const std::string terminal = directory + "/" + std::to_string(got);
        const int hold = ioctl(master, TIOCSPTLCK, &unlocked) == 0
                             ? open(terminal.c_str(), O_RDWR | O_NOCTTY)
                             : -1;
        if (got != number || hold < 0) {
            container_child_fails(channel[1], "the container's pty of that number cannot be had");
        }
        send_descriptors(channel[1], master, hold);
        char go = 0;
        if (read(channel[1], &go, 1) != 1 || setsid() < 0) {
            _exit(125);
        }
        const int fd = open(terminal.c_str(), O_RDWR);
        if (fd < 0 || ioctl(fd, TIOCSCTTY, 0) != 0) {
            _exit(125);
        }
        for (int standard = STDIN_FILENO; standard <= STDERR_FILENO; ++standard) {
            dup2(fd, standard);
        }
        for (int other = STDERR_FILENO + 1; other < 1024; ++other) {
            close(other);
        }
        std::vector<char*> args(argv.size() + 1, nullptr);
        std::transform(argv.begin(), argv.end(), args.begin(),
                       [](const std::string& arg) { return const_cast<char*>(arg.c_str()); });
        execv(args[0], args.data());
        _exit(127);
    }
    close(channel[1]);
    if (!receive_descriptors(channel[0], run.master, run.slave)) {
        std::string reason = container_reason(channel[0]);
        close(channel[0]);
        waitpid(run.pid, nullptr, 0);
        run.pid = -1;
        return reason;
    }
    run.mode_before = terminal_mode(run);
    const char go = 'g';
    if (write(channel[0], &go, 1) != 1) {
        return "the child ended before it could start";
    }
    close(channel[0]);
    return "";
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

// A container's pty has the device number of the host's pty of that
// number, but it is another device: a copy at its prompt on the host's
// pty N and a copy on the container's pty N both ask at once, and each is
// answered on its own terminal.
TEST_F(EndToEnd, ContainerTerminalOfTheSameNumberKeepsItsOwnTurn)
{
    const std::string inside = dir + "/inside.pgd";
    const std::string devpts = dir + "/pts";
    ASSERT_EQ(mkdir(devpts.c_str(), 0755), 0);
    ASSERT_TRUE(write_file(volume, volume_bytes(3000, damaged_example())));
    ASSERT_TRUE(write_file(inside, volume_bytes(3000, damaged_example())));
    TerminalRun host;
    start_at_prompt(host);
    unsigned number = 0;
    ASSERT_EQ(ioctl(host.master, TIOCGPTN, &number), 0);
    TerminalRun container;
    const std::string reason =
        start_in_container_terminal(container, devpts, number, {TOOL, inside});
    if (!reason.empty()) {
        type_keys(host, "n");
        (void)wait_for_exit(host);
        GTEST_SKIP() << "no container's pty here: " << reason;
    }
    ASSERT_TRUE(wait_for(container, ASKED))
        << "the container's copy waited for the host's: " << container.seen;
    ASSERT_TRUE(wait_for_key_read(container));
    EXPECT_EQ(container.seen.find(TURN_WAIT_BEFORE), std::string::npos) << container.seen;
    ASSERT_TRUE(press_until_shown(container, "n", DECLINED)) << container.seen;
    ASSERT_TRUE(wait_for_exit(container));
    ASSERT_TRUE(press_until_shown(host, "Y", "Restoring..")) << host.seen;
    ASSERT_TRUE(wait_for_exit(host));
    EXPECT_EQ(host.seen.find(TURN_WAIT_BEFORE), std::string::npos) << host.seen;
    EXPECT_EQ(exit_code(host.wait_status), 0);
    EXPECT_EQ(exit_code(container.wait_status), 0);
    EXPECT_EQ(read_file(volume), repaired_volume(3000, damaged_example()));
    EXPECT_EQ(read_file(inside), volume_bytes(3000, damaged_example()));
    EXPECT_TRUE(same_mode(host.mode_after, host.mode_before));
    EXPECT_TRUE(same_mode(container.mode_after, container.mode_before));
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
