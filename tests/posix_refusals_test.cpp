// What the tool must never write: anything but a regular file of a real
// file system, its own standard output, a block rewritten by someone else
// while the prompt waited, and a file that another program has locked.
// The real binary, through a pty or with no terminal.
#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "end_to_end_fixture.h"
#include "trailer/locate_trailer.h"

namespace {

// Standard output or error opened onto the volume by the shell: not one
// byte may reach it, and the refusal shows on the terminal instead.
TEST_F(EndToEnd, StandardOutputOntoTheVolumeIsRefused)
{
    const Bytes original = volume_bytes(3000, damaged_example());
    const struct {
        const char* name;
        const char* script;
    } cases[] = {
        {"read-write", R"(exec "$0" "$1" 1<>"$1")"},
        {"append", R"(exec "$0" "$1" >>"$1")"},
        {"standard error", R"(exec "$0" "$1" 2>>"$1")"},
        {"another name", R"(ln "$1" "$1.other" && exec "$0" "$1" >>"$1.other")"},
    };
    for (const auto& c : cases) {
        std::filesystem::remove(volume + ".other");
        ASSERT_TRUE(write_file(volume, original));
        TerminalRun run;
        start_in_terminal(run, {"/bin/sh", "-c", c.script, TOOL, volume});
        ASSERT_TRUE(wait_for_exit(run)) << c.name;
        EXPECT_EQ(read_file(volume), original) << c.name;
        EXPECT_EQ(exit_code(run.wait_status), open_failed_status(volume)) << c.name;
        // The refusal shows on the terminal, through the standard stream
        // that is not the volume, after the banner.
        EXPECT_EQ(after_banner(run.seen), open_failed_line(volume)) << c.name;
    }
}

// A regular file changed by a program that ignores the locks, at the same
// size, while the prompt waited: its new bytes stay.
TEST_F(EndToEnd, BlockRewrittenAtThePromptIsNotOverwritten)
{
    ASSERT_TRUE(write_file(volume, volume_bytes(3000, damaged_example())));
    TerminalRun run;
    start_at_prompt(run);
    Block newer = damaged_example();
    newer[100] ^= 0xFF;  // still broken, and still the same size
    ASSERT_TRUE(write_at(volume, 3000, Bytes(newer.begin(), newer.end())));
    type_keys(run, "Y");
    ASSERT_TRUE(wait_for_exit(run));
    EXPECT_EQ(after_banner(run.seen), ASKED + "Y\nRestoring.." + SEEK_FAILED_MESSAGE);
    EXPECT_EQ(exit_code(run.wait_status), 18);
    EXPECT_EQ(read_file(volume), volume_bytes(3000, newer));
}

// A program holding either kind of advisory lock keeps the tool out, and
// the tool holding the file keeps either kind out.
TEST_F(EndToEnd, BothKindsOfLockAreHonouredAndHeld)
{
    ASSERT_TRUE(write_file(volume, volume_bytes(3000, damaged_example())));
    // Another program's lock: flock, an open file description record lock,
    // and a classic process-owned record lock.
    for (const int kind : {0, F_OFD_SETLK, F_SETLK}) {
        const HeldFile held(volume, O_RDWR);
        struct flock whole = {};
        whole.l_type = F_WRLCK;
        whole.l_whence = SEEK_SET;
        ASSERT_EQ(kind == 0 ? flock(held.fd, LOCK_EX | LOCK_NB) : fcntl(held.fd, kind, &whole), 0);
        const DetachedRun refused = run_detached({TOOL, volume});
        EXPECT_EQ(after_banner(refused.out), open_failed_line(volume)) << kind;
        EXPECT_EQ(exit_code(refused.wait_status), open_failed_status(volume)) << kind;
    }

    TerminalRun run;
    start_at_prompt(run);
    {
        const HeldFile other(volume, O_RDWR);
        EXPECT_EQ(flock(other.fd, LOCK_EX | LOCK_NB), -1)
            << "flock -n must fail while the tool waits";
        EXPECT_EQ(errno, EWOULDBLOCK);
        struct flock whole = {};
        whole.l_type = F_WRLCK;
        whole.l_whence = SEEK_SET;
        EXPECT_EQ(fcntl(other.fd, F_SETLK, &whole), -1) << "a record lock must fail too";
    }
    type_keys(run, "n");
    ASSERT_TRUE(wait_for_exit(run));
    EXPECT_EQ(after_banner(run.seen), ASKED + DECLINED);
}

// Files that are not volumes are refused at the open, with no prompt and no
// write; several of them are never even opened.
TEST_F(EndToEnd, OnlyRegularFilesOfRealFileSystemsAreOpened)
{
    // A deleted volume still reachable through a descriptor of this test.
    const std::string deleted = dir + "/deleted.pgd";
    ASSERT_TRUE(write_file(deleted, volume_bytes(3000, damaged_example())));
    const HeldFile held(deleted, O_RDWR);
    ASSERT_GE(held.fd, 0);
    ASSERT_EQ(unlink(deleted.c_str()), 0);
    const std::string no_name =
        "/proc/" + std::to_string(getpid()) + "/fd/" + std::to_string(held.fd);

    const std::vector<std::string> paths = {
        no_name,
        "/proc/self/comm",  // writable by its owner, a kernel file all the same
        "/proc/self/attr/current",
        "/sys/kernel/uevent_seqnum",
        "/dev/null",
        "/dev/zero",
        "/dev/tty",
    };
    for (const std::string& path : paths) {
        if (access(path.c_str(), F_OK) != 0) {
            continue;  // not on this system: nothing to refuse
        }
        TerminalRun run;
        start_in_terminal(run, {TOOL, path});
        ASSERT_TRUE(wait_for_exit(run)) << path;
        EXPECT_EQ(after_banner(run.seen), open_failed_line(path)) << path;
        EXPECT_EQ(exit_code(run.wait_status), open_failed_status(path)) << path;
    }
}

// A writer blocked in opening a FIFO is released by any open of its read
// end; the tool must never open one.
TEST_F(EndToEnd, FifoIsNeverOpened)
{
    const std::string fifo = dir + "/fifo";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const pid_t writer = fork();
    ASSERT_GE(writer, 0);
    if (writer == 0) {
        const int fd = open(fifo.c_str(), O_WRONLY);  // blocks until a reader opens
        _exit(fd >= 0 ? 0 : 1);
    }
    sleep_ms(100);
    const DetachedRun run = run_detached({TOOL, fifo});
    EXPECT_EQ(after_banner(run.out), open_failed_line(fifo));
    sleep_ms(100);
    int status = 0;
    EXPECT_EQ(waitpid(writer, &status, WNOHANG), 0) << "the writer must still be waiting";
    kill(writer, SIGKILL);
    waitpid(writer, &status, 0);
}

// Standard output on another file system, in a file that has the volume's
// inode number: a different file, so the run goes on as usual. (Two fresh
// tmpfs mounts number their first files alike.)
TEST(Devices, OutputWithTheVolumesInodeNumberElsewhereIsNotTheVolume)
{
    if (geteuid() != 0) {
        GTEST_SKIP() << "needs root to mount two file systems";
    }
    char pattern[] = "/tmp/vs-inodes-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const std::string dir = pattern;
    const std::string first = dir + "/a";
    const std::string second = dir + "/b";
    ASSERT_EQ(mkdir(first.c_str(), 0755), 0);
    ASSERT_EQ(mkdir(second.c_str(), 0755), 0);
    const bool mounted =
        run_detached({"mount", "-t", "tmpfs", "-o", "size=1m", "none", first}).wait_status == 0 &&
        run_detached({"mount", "-t", "tmpfs", "-o", "size=1m", "none", second}).wait_status == 0;
    const std::string volume = first + "/volume.pgd";
    const std::string output = second + "/output.txt";
    struct stat volume_info = {};
    struct stat output_info = {};
    const bool alike = mounted && write_file(volume, volume_bytes(3000, sound_example())) &&
                       write_file(output, Bytes{}) && stat(volume.c_str(), &volume_info) == 0 &&
                       stat(output.c_str(), &output_info) == 0 &&
                       volume_info.st_ino == output_info.st_ino &&
                       volume_info.st_dev != output_info.st_dev;
    if (alike) {
        Redirects to_output;
        to_output.stdout_path = output.c_str();
        const DetachedRun run = run_detached({TOOL, volume}, to_output);
        EXPECT_EQ(exit_code(run.wait_status), 0);
        const Bytes written = read_file(output);
        EXPECT_EQ(after_banner(std::string(written.begin(), written.end())), NOT_BROKEN)
            << "the banner and the outcome go to standard output";
    }
    run_detached({"umount", first});
    run_detached({"umount", second});
    std::filesystem::remove_all(dir);
    if (!alike) {
        GTEST_SKIP()
            << "two tmpfs mounts with files of the same inode number could not be made here";
    }
}

// Block devices are refused whether free or carrying a mounted file
// system, directly or through a loop device stacked on them; the backing
// images are never written.
TEST(Devices, BlockDevicesAreRefused)
{
    if (geteuid() != 0) {
        GTEST_SKIP() << "needs root to attach loop devices and mount one";
    }
    char pattern[] = "/tmp/vs-devices-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const std::string dir = pattern;
    const std::string mounted_image = dir + "/fs.img";
    const std::string free_image = dir + "/free.img";
    const std::string mount_point = dir + "/mnt";
    ASSERT_EQ(mkdir(mount_point.c_str(), 0755), 0);
    ASSERT_TRUE(make_sparse_file(mounted_image, 8 << 20));
    // A free disk whose end carries the damage signature, as a volume would.
    ASSERT_TRUE(write_file(free_image, volume_bytes(1 << 20, damaged_example())));

    const std::string lower = output_of({"losetup", "--find", "--show", mounted_image});
    const std::string upper =
        lower.empty() ? "" : output_of({"losetup", "--find", "--show", lower});
    const std::string free_device = output_of({"losetup", "--find", "--show", free_image});
    const bool mounted = !upper.empty() && !free_device.empty() &&
                         run_detached({"mkfs.ext4", "-q", "-F", upper}).wait_status == 0 &&
                         run_detached({"mount", upper, mount_point}).wait_status == 0;
    const auto detach_all = [&] {
        run_detached({"umount", mount_point});
        for (const std::string& device : {upper, lower, free_device}) {
            if (!device.empty()) {
                output_of({"losetup", "-d", device});
            }
        }
    };
    if (!mounted) {
        detach_all();
        std::filesystem::remove_all(dir);
        GTEST_SKIP() << "no loop devices could be attached, stacked, formatted and mounted here";
    }
    ASSERT_TRUE(write_file(mount_point + "/inside.txt", Bytes(4096, 'x')));
    run_detached({"sync"});
    // Where a repair would land: the last block of each device. (The rest
    // of a mounted file system changes on its own as it is unmounted.)
    const std::int64_t mounted_tail = file_size(mounted_image) - 2048;
    const Bytes mounted_before = read_at(mounted_image, mounted_tail, 2048);
    const Bytes free_before = read_file(free_image);

    for (const std::string& device : {lower, upper, free_device}) {
        TerminalRun run;
        start_in_terminal(run, {TOOL, device});
        ASSERT_TRUE(wait_for_exit(run)) << device;
        EXPECT_EQ(after_banner(run.seen), open_failed_line(device)) << device;
        EXPECT_EQ(exit_code(run.wait_status), open_failed_status(device)) << device;
    }
    detach_all();
    EXPECT_EQ(read_at(mounted_image, mounted_tail, 2048), mounted_before);
    EXPECT_EQ(read_file(free_image), free_before);
    std::filesystem::remove_all(dir);
}

}  // namespace

// ---- System calls that fail at the start -----------------------------------

namespace {

bool strace_can_run_the_tool(std::string& why_not)
{
    if (TOOL_EMULATED) {
        why_not = "the tool runs under an emulator: strace would fail the emulator's system "
                  "calls, not the tool's";
        return false;
    }
    if (output_of({"strace", "-V"}).empty()) {
        why_not = "strace is not installed";
        return false;
    }
    return true;
}

std::vector<std::string> lines_of(const std::string& path)
{
    std::ifstream file(path);
    std::vector<std::string> lines;
    for (std::string line; std::getline(file, line);) {
        lines.push_back(line);
    }
    return lines;
}

}  // namespace

// The volume's file flags cannot be read (F_GETFL fails once): the file is
// refused before anything else is done with it, and no flags made up from
// the failure are ever set on it.
TEST_F(EndToEnd, UnreadableFileFlagsRefuseTheVolume)
{
    std::string why_not;
    if (!strace_can_run_the_tool(why_not)) {
        GTEST_SKIP() << why_not;
    }
    const Bytes original = volume_bytes(3000, damaged_example());
    ASSERT_TRUE(write_file(volume, original));
    const std::string trace = dir + "/fcntl.txt";
    // Which fcntl call is the first F_GETFL (the volume's).
    (void)run_detached(strace_with({"-e", "trace=fcntl", "-o", trace}, {TOOL, volume}));
    const std::vector<std::string> calls = lines_of(trace);
    std::size_t first = 0;
    while (first < calls.size() && calls[first].find("F_GETFL") == std::string::npos) {
        ++first;
    }
    ASSERT_LT(first, calls.size()) << "the tool reads no file flags";

    const DetachedRun run = run_detached(
        strace_with({"-e", "trace=fcntl", "-e",
                     "inject=fcntl:error=EIO:when=" + std::to_string(first + 1), "-o", trace},
                    {TOOL, volume}));
    EXPECT_EQ(after_banner(run.out), open_failed_line(volume));
    EXPECT_EQ(exit_code(run.wait_status), open_failed_status(volume));
    for (const std::string& call : lines_of(trace)) {
        EXPECT_EQ(call.find("F_SETFL"), std::string::npos)
            << "flags set after the failure: " << call;
    }
    EXPECT_EQ(read_file(volume), original);
}

// Started with standard error closed where /dev/null cannot be opened to
// fill its place: the volume is still never descriptor 2, so the line
// that standard error gets when nobody can answer never lands in it.
TEST_F(EndToEnd, ClosedStandardErrorWithoutDevNullNeverTakesTheVolume)
{
    std::string why_not;
    if (!strace_can_run_the_tool(why_not)) {
        GTEST_SKIP() << why_not;
    }
    const Bytes original = volume_bytes(3000, damaged_example());
    ASSERT_TRUE(write_file(volume, original));
    // strace -P: only the calls on /dev/null are traced, and so fail.
    const DetachedRun run =
        run_detached(strace_with({"-f", "-P", "/dev/null", "-e", "trace=open,openat", "-e",
                                  "inject=open,openat:error=EACCES", "-o", dir + "/null.txt"},
                                 {"/bin/sh", "-c", R"(exec "$0" "$1" 2>&-)", TOOL, volume}));
    EXPECT_EQ(after_banner(run.out), ASKED + DECLINED);
    EXPECT_EQ(exit_code(run.wait_status), 0);
    EXPECT_EQ(read_file(volume), original) << "text meant for standard error reached the volume";
    bool refused = false;
    for (const std::string& call : lines_of(dir + "/null.txt")) {
        refused = refused || call.find("EACCES") != std::string::npos;
    }
    EXPECT_TRUE(refused) << "/dev/null was never refused: the case was not shown";
}
