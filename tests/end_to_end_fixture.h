// What the tests of the real binary share: the binary, volume files made
// of a body and a trailer block, a fresh folder per test, and small runs of
// system commands.
#pragma once

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <string>
#include <termios.h>
#include <unistd.h>
#include <vector>

#include "block_fixtures.h"
#include "cli/messages.h"
#include "pty_session.h"
#include "volume_files.h"

// The tool under test: the one built beside the tests, or, named by
// VS_TOOL_UNDER_TEST, a script that starts another machine's tool under its
// emulator (the cross targets).
inline std::string tool_under_test()
{
    const char* named = std::getenv("VS_TOOL_UNDER_TEST");
    return named != nullptr && *named != '\0' ? named : VOLUME_SALVAGER_BINARY;
}
inline const std::string TOOL = tool_under_test();
inline const bool TOOL_EMULATED = TOOL != VOLUME_SALVAGER_BINARY;
// qemu-user has no TIOCGDEV: there a copy with none of its standard
// descriptors on the terminal cannot name the terminal's device, and
// declines with the reason (CopiesOffTheTerminalTakeTurnsOrDeclineWithTheReason
// shows that), so what such copies do on a real kernel cannot be shown.
inline const char* const NO_DEVICE_NAME_UNDER_EMULATOR =
    "the tool runs under an emulator without TIOCGDEV, where a copy with no standard "
    "descriptor on the terminal cannot name the terminal's device";
inline const std::string ASKED = PROMPT;

inline Bytes body_of(std::size_t size)
{
    Bytes bytes(size);
    for (std::size_t i = 0; i < size; ++i) {
        bytes[i] = static_cast<unsigned char>(i * 13 + 1);
    }
    return bytes;
}

inline Bytes volume_bytes(std::size_t body, const Block& trailer)
{
    Bytes bytes = body_of(body);
    bytes.insert(bytes.end(), trailer.begin(), trailer.end());
    return bytes;
}

inline Bytes repaired_volume(std::size_t body, const Block& trailer)
{
    return volume_bytes(body, repaired_from(trailer));
}

inline std::string open_failed_line(const std::string& path)
{
    return "\"" + path + "\": Open failed.\n";
}

inline int open_failed_status(const std::string& path)
{
    return static_cast<int>(17 + path.size());
}

// Runs a system command; its standard output without the last line break,
// or "" when it fails.
inline std::string output_of(const std::vector<std::string>& argv)
{
    const DetachedRun run = run_detached(argv);
    if (exit_code(run.wait_status) != 0) {
        return "";
    }
    std::string out = run.out;
    while (!out.empty() && out.back() == '\n') {
        out.pop_back();
    }
    return out;
}

// strace with its options in front of `command`; a tool built with
// LeakSanitizer, which cannot work under ptrace, runs without its leak
// check there.
inline std::vector<std::string> strace_with(std::vector<std::string> options,
                                            const std::vector<std::string>& command)
{
    const char* asan = std::getenv("ASAN_OPTIONS");
    std::vector<std::string> argv = {"strace", "-qq", "-E",
                                     std::string("ASAN_OPTIONS=") +
                                         (asan != nullptr ? std::string(asan) + ":" : "") +
                                         "detect_leaks=0"};
    argv.insert(argv.end(), options.begin(), options.end());
    argv.insert(argv.end(), command.begin(), command.end());
    return argv;
}

// 'T' while stopped, 'Z' once ended and not yet reaped, ' ' when gone.
inline char process_state(pid_t pid)
{
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    std::getline(stat, line);
    const std::size_t after_name = line.rfind(") ");
    return after_name == std::string::npos ? ' ' : line[after_name + 2];
}

inline bool process_ended(pid_t pid)
{
    const char state = process_state(pid);
    return state == ' ' || state == 'Z';
}

// Waits for a process that is not the test's child to end.
inline bool wait_until_ended(pid_t pid, int timeout_ms)
{
    for (int waited = 0; waited < timeout_ms; waited += 20) {
        if (process_ended(pid)) {
            return true;
        }
        sleep_ms(20);
    }
    return process_ended(pid);
}

// The number a script printed after `label` ("pid=1234"), or -1.
inline pid_t number_after(const std::string& seen, const std::string& label)
{
    const std::size_t at = seen.find(label);
    return at == std::string::npos
               ? -1
               : static_cast<pid_t>(std::strtol(seen.c_str() + at + label.size(), nullptr, 10));
}

// A descriptor of the test's own, closed however the test ends.
struct HeldFile {
    explicit HeldFile(const std::string& path, int flags) : fd(open(path.c_str(), flags)) {}
    ~HeldFile()
    {
        if (fd >= 0) {
            close(fd);
        }
    }
    HeldFile(const HeldFile&) = delete;
    HeldFile& operator=(const HeldFile&) = delete;
    const int fd;
};

// Waits until a process is in `state` (process_state).
inline bool wait_for_state(pid_t pid, char state, int timeout_ms)
{
    for (int waited = 0; waited < timeout_ms; waited += 10) {
        if (process_state(pid) == state) {
            return true;
        }
        sleep_ms(10);
    }
    return process_state(pid) == state;
}

// The process of the copy at its prompt, once the prompt shows and the
// terminal is raw; 0 when it never asks.
inline pid_t asking_copy(TerminalRun& run)
{
    if (!wait_for(run, ASKED) || !wait_for_key_read(run)) {
        return 0;
    }
    const pid_t tool = tcgetpgrp(run.master);
    return tool > 0 ? tool : 0;
}

// Ends what a run left behind when a row stops early, so that a failure
// leaves no copy waiting at a prompt nobody sees.
struct EndsTheRun {
    explicit EndsTheRun(TerminalRun& ended) : run(ended) {}
    ~EndsTheRun()
    {
        if (run.master < 0) {
            return;
        }
        const pid_t front = tcgetpgrp(run.master);
        if (front > 0) {
            kill(-front, SIGKILL);
        }
        if (run.wait_status == -1) {  // not reaped: its number is still its own
            kill(-run.pid, SIGKILL);
        }
        wait_for_exit(run, 3000);
    }
    EndsTheRun(const EndsTheRun&) = delete;
    EndsTheRun& operator=(const EndsTheRun&) = delete;
    TerminalRun& run;
};

// Writes a line to a FIFO that a shell reads from, once it reads; false
// when no reader comes within 10 seconds.
inline bool let_the_shell_go_on(const std::string& fifo)
{
    for (int waited = 0; waited < 10000; waited += 10) {
        const HeldFile step(fifo, O_WRONLY | O_NONBLOCK);
        if (step.fd >= 0) {
            return write(step.fd, "go\n", 3) == 3;
        }
        if (errno != ENXIO) {
            return false;
        }
        sleep_ms(10);
    }
    return false;
}

class EndToEnd : public ::testing::Test {
  protected:
    void SetUp() override
    {
        char pattern[] = "e2e-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir = pattern;
        volume = dir + "/volume.pgd";
    }
    void TearDown() override
    {
        std::filesystem::remove_all(dir);
    }

    // Starts the tool on the volume and waits for the prompt.
    void start_at_prompt(TerminalRun& run, const Redirects& redirects = {})
    {
        start_in_terminal(run, {TOOL, volume}, redirects);
        ASSERT_TRUE(wait_for(run, ASKED)) << run.seen;
        ASSERT_TRUE(wait_for_key_read(run));
    }

    std::string dir;
    std::string volume;
};
