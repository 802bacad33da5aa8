// Runs the real tool through its main scenarios in a pseudo-terminal under
// strace, lists every system call each makes, and runs each scenario again
// once for each call and each error a real system returns from it, with
// that one call failing (and the block's read cut short). After
// every run the invariants of fault_invariants.h are checked.
//
//   fault_sweep TOOL [--only NAME] [--expect-violations]
//
// Prints each violation and "N points injected, M violations". Exits 0
// when there is none, or, with --expect-violations (a build with a planted
// fault), when there is at least one.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "../block_fixtures.h"
#include "../pty_session.h"
#include "../volume_files.h"
#include "cli/messages.h"
#include "fault_invariants.h"

namespace {

struct Scenario {
    const char* name;
    std::vector<std::string> args;  // after the tool; "@" stands for the volume
    bool has_volume;
    bool damaged;
    char key;  // typed at the prompt; 0: none
};

struct Injection {
    std::string name;   // the system call
    int occurrence;     // its number among calls of that name, from 1
    std::string fault;  // strace's error=E or retval=N
    bool on_volume;
    bool restores_terminal;  // the call that puts the terminal's mode back
};

std::string work_dir;
std::string tool;

Bytes body_and(const Block& block)
{
    Bytes bytes(3000);
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        bytes[i] = static_cast<unsigned char>(i * 13 + 1);
    }
    bytes.insert(bytes.end(), block.begin(), block.end());
    return bytes;
}

std::vector<std::string> read_lines(const std::string& path)
{
    std::ifstream file(path);
    std::vector<std::string> lines;
    for (std::string line; std::getline(file, line);) {
        lines.push_back(line);
    }
    return lines;
}

std::string name_of(const std::string& call)
{
    return call.substr(0, call.find('('));
}

bool ends_with(const std::string& text, const std::string& end)
{
    return text.size() >= end.size() &&
           text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// Which calls work on the open volume: from its open (and the copy made of
// its descriptor) to its close.
std::vector<bool> calls_on_volume(const std::vector<std::string>& calls, const std::string& path)
{
    std::vector<bool> on_volume(calls.size(), false);
    std::vector<int> open_fds;
    for (std::size_t i = 0; i < calls.size(); ++i) {
        const int fd = descriptor_of(calls[i]);
        const bool open_now = std::find(open_fds.begin(), open_fds.end(), fd) != open_fds.end();
        const std::vector<int> opened = volume_descriptors({calls[i]}, path);
        on_volume[i] = open_now || !opened.empty() ||
                       (!path.empty() && calls[i].find("\"" + path + "\"") != std::string::npos &&
                        calls[i].rfind("openat(", 0) == 0);
        if (calls[i].rfind("close(", 0) == 0 && open_now) {
            open_fds.erase(std::find(open_fds.begin(), open_fds.end(), fd));
        }
        if (calls[i].rfind("fcntl(", 0) == 0 && open_now &&
            calls[i].find("F_DUPFD") != std::string::npos) {
            const std::size_t at = calls[i].rfind(" = ");
            const int copy =
                at == std::string::npos
                    ? -1
                    : static_cast<int>(std::strtol(calls[i].c_str() + at + 3, nullptr, 10));
            if (copy >= 0) {
                open_fds.push_back(copy);
            }
        }
        open_fds.insert(open_fds.end(), opened.begin(), opened.end());
    }
    return on_volume;
}

// Calls that no system fails (or whose failure the tool never sees).
bool cannot_fail(const std::string& name)
{
    return name == "execve" || name == "exit_group" || name == "getpgrp" || name == "getpid" ||
           name == "getppid" || name == "getsid";
}

// The errors a real system returns from each call the tool makes.
std::vector<std::string> errors_for(const std::string& call)
{
    const std::string name = name_of(call);
    if (name == "openat") {
        return {"ENOENT", "EACCES", "EMFILE"};
    }
    if (name == "read" || name == "pread64") {
        return {"EIO", "EINTR"};
    }
    if (name == "write") {
        return {"EIO", "ENOSPC", "EINTR"};
    }
    if (name == "fsync" || name == "fdatasync") {
        return {"EIO", "ENOSPC"};
    }
    if (name == "flock") {
        return {"EWOULDBLOCK", "ENOLCK"};
    }
    if (name == "fcntl") {
        return call.find("SETLK") != std::string::npos
                   ? std::vector<std::string>{"EAGAIN", "ENOLCK"}
                   : std::vector<std::string>{"EINVAL", "EBADF"};
    }
    if (name == "lseek") {
        return {"EINVAL", "EOVERFLOW"};
    }
    if (name == "close") {
        return {"EIO", "EINTR"};
    }
    if (name == "ioctl") {
        // Terminal requests that wait (for output to drain) can also be
        // interrupted; the tool makes none of those.
        return {"ENOTTY", "EIO"};
    }
    if (name == "poll" || name == "ppoll") {
        return {"EINTR", "ENOMEM"};
    }
    if (name == "nanosleep" || name == "clock_nanosleep") {
        return {"EINTR"};
    }
    if (name == "newfstatat" || name == "fstat" || name == "statx" || name == "fstatfs") {
        return {"EIO", "EOVERFLOW"};
    }
    if (name == "getpgrp" || name == "getsid") {
        return {"EPERM"};
    }
    return {"EINVAL"};
}

// A call failing with `error` that the tool must report, never pass over:
// any failure of a call on the open volume, except the lock calls' "no
// locks here" (the file is usable without them, by design).
bool must_be_reported(const std::string& call, const std::string& fault)
{
    const std::string name = name_of(call);
    if ((name == "flock" || name == "fcntl") && fault == "error=ENOLCK") {
        return false;
    }
    if (name == "fcntl" && call.find("F_OFD_SETLK") != std::string::npos &&
        fault == "error=EINVAL") {
        return false;  // no open file description locks: a process-owned one is taken
    }
    if (name == "write" && fault == "error=EINTR") {
        return false;  // interrupted before it moved a byte: the write is made again
    }
    return true;
}

// True when the tool has ended within `ms`, reading what it shows meanwhile.
bool wait_for_exit_within(TerminalRun& run, int ms)
{
    for (int waited = 0; waited < ms; waited += 50) {
        (void)wait_for(run, "\x01", 50);  // nothing to find: reads for 50 ms
        if (!still_running(run)) {
            return true;
        }
    }
    return !still_running(run);
}

struct Outcome {
    RunRecord record;
};

Outcome run_once(const Scenario& scenario, const std::string& trace, const Injection* injection)
{
    const std::string volume = work_dir + "/volume.pgd";
    Outcome outcome;
    RunRecord& run = outcome.record;
    const Block block = scenario.damaged ? damaged_example() : sound_example();
    if (scenario.has_volume) {
        run.volume_path = volume;
        run.volume_before = body_and(block);
        run.volume_repaired = body_and(repaired_from(block));
        (void)write_file(volume, run.volume_before);
    }
    std::vector<std::string> argv = {"strace", "-qq", "-o", trace};
    if (injection != nullptr) {
        argv.push_back("-e");
        argv.push_back("inject=" + injection->name + ":" + injection->fault +
                       ":when=" + std::to_string(injection->occurrence));
    }
    argv.push_back(tool);
    for (const std::string& arg : scenario.args) {
        argv.push_back(arg == "@" ? volume : arg);
        run.path_length = argv.back().size();
    }

    TerminalRun terminal;
    start_in_terminal(terminal, argv);
    const auto start = std::chrono::steady_clock::now();
    const auto elapsed_ms = [&start] {
        return std::chrono::duration_cast<std::chrono::milliseconds>(
                   std::chrono::steady_clock::now() - start)
            .count();
    };
    // The key is typed as soon as the prompt shows on a terminal that is
    // ready for it, and once more, as a user would, if nothing came of it:
    // a failed call can make a prompt show before the terminal is ready
    // (standard output not recognised as the terminal), and a key typed
    // then is dropped.
    while (scenario.key != 0 && still_running(terminal) && elapsed_ms() < 5000) {
        if (wait_for(terminal, PROMPT, 50)) {
            (void)wait_for_key_read(terminal, 2000);
            type_keys(terminal, std::string(1, scenario.key));
            run.answered_yes = scenario.key == 'Y';
            if (!wait_for_exit_within(terminal, 1500)) {
                (void)wait_for_key_read(terminal, 2000);
                type_keys(terminal, std::string(1, scenario.key));
            }
            break;
        }
    }
    run.ended_in_time = wait_for_exit(terminal, 10000);
    run.shown = terminal.seen;
    run.status = exit_code(terminal.wait_status);
    run.terminal_as_before = same_mode(terminal.mode_after, terminal.mode_before);
    if (scenario.has_volume) {
        run.volume_after = read_file(volume);
    }
    run.trace = read_lines(trace);
    run.failed_call_must_be_reported = injection != nullptr && injection->on_volume &&
                                       must_be_reported(injection->name, injection->fault);
    run.failed_call_restores_terminal = injection != nullptr && injection->restores_terminal;
    return outcome;
}

// Calls before the tool's own code runs (the loader and the C library's
// start) cannot touch the volume or the terminal: every seventh is
// failed. So is every eighth of the signal-disposition queries at the
// claim. Every other call is failed at every occurrence.
bool sampled_out(const std::vector<std::string>& calls, std::size_t index, std::size_t main_starts)
{
    if (index < main_starts) {
        return index % 7 != 0;
    }
    if (name_of(calls[index]) == "rt_sigaction") {
        return index % 8 != 0;
    }
    return false;
}

std::size_t start_of_main(const std::vector<std::string>& calls)
{
    for (std::size_t i = 0; i < calls.size(); ++i) {
        if (calls[i].rfind("fcntl(0, F_GETFD", 0) == 0) {
            return i;
        }
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        (void)std::fprintf(stderr, "usage: fault_sweep TOOL [--only NAME] [--expect-violations]\n");
        return 2;
    }
    tool = argv[1];
    std::string only;
    bool expect_violations = false;
    for (int i = 2; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--only" && i + 1 < argc) {
            only = argv[++i];
        } else if (arg == "--expect-violations") {
            expect_violations = true;
        }
    }
    char pattern[] = "/tmp/fault-sweep-XXXXXX";
    if (mkdtemp(pattern) == nullptr) {
        std::perror("mkdtemp");
        return 2;
    }
    work_dir = pattern;
    const std::string trace = work_dir + "/trace.txt";

    const Scenario scenarios[] = {
        {"repair", {"@"}, true, true, 'Y'},
        {"decline", {"@"}, true, true, 'n'},
        {"sound volume", {"@"}, true, false, 0},
        {"usage", {}, false, false, 0},
        {"open failure", {"missing.pgd"}, false, false, 0},
    };
    long points = 0;
    long problems = 0;
    const auto start = std::chrono::steady_clock::now();
    for (const Scenario& scenario : scenarios) {
        const Outcome baseline = run_once(scenario, trace, nullptr);
        const std::vector<std::string> calls = baseline.record.trace;
        for (const std::string& problem : violations(baseline.record)) {
            std::printf("VIOLATION %s, no call failed: %s\n", scenario.name, problem.c_str());
            if (std::getenv("VS_SWEEP_DEBUG") != nullptr) {
                for (const std::string& call : calls) {
                    std::printf("  %s\n", call.c_str());
                }
            }
            ++problems;
        }
        const std::vector<bool> on_volume = calls_on_volume(calls, baseline.record.volume_path);
        std::size_t last_mode_set = calls.size();
        for (std::size_t i = 0; i < calls.size(); ++i) {
            if (calls[i].rfind("ioctl(", 0) == 0 && calls[i].find("TCSETS") != std::string::npos) {
                last_mode_set = i;
            }
        }
        const std::size_t main_starts = start_of_main(calls);
        long scenario_points = 0;
        std::vector<std::string> names;
        std::vector<int> counts;
        for (std::size_t i = 0; i < calls.size(); ++i) {
            const std::string name = name_of(calls[i]);
            const auto known = std::find(names.begin(), names.end(), name);
            int occurrence = 1;
            if (known == names.end()) {
                names.push_back(name);
                counts.push_back(1);
            } else {
                occurrence = ++counts[static_cast<std::size_t>(known - names.begin())];
            }
            if (cannot_fail(name) || name.empty() || name[0] == '+' ||
                (!only.empty() && name != only) || sampled_out(calls, i, main_starts)) {
                continue;
            }
            const std::vector<std::string> errors = errors_for(calls[i]);
            std::vector<std::string> faults(errors.size());
            std::transform(errors.begin(), errors.end(), faults.begin(),
                           [](const std::string& error) { return "error=" + error; });
            // The block's read, cut short. Not its write: strace's result
            // stands in for a call it does not make, so a write cut short
            // would claim bytes it never moved (a write that moves part of
            // the block is the preloaded write's row,
            // tests/posix_volume_write_test.cpp).
            if ((name == "read" || name == "pread64") &&
                calls[i].find(", 2048)") != std::string::npos && ends_with(calls[i], "= 2048")) {
                faults.push_back("retval=1000");
            }
            for (const std::string& fault : faults) {
                const Injection injection{name, occurrence, fault, on_volume[i],
                                          i == last_mode_set};
                const Outcome outcome = run_once(scenario, trace, &injection);
                ++points;
                ++scenario_points;
                for (const std::string& problem : violations(outcome.record)) {
                    std::printf("VIOLATION %s, %s #%d (%s) %s: %s\n", scenario.name, name.c_str(),
                                occurrence, calls[i].substr(0, 60).c_str(), fault.c_str(),
                                problem.c_str());
                    ++problems;
                }
            }
        }
        std::printf("%s: %zu calls, %ld points\n", scenario.name, calls.size(), scenario_points);
        (void)std::fflush(stdout);
    }
    const long seconds =
        std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - start)
            .count();
    std::printf("%ld points injected, %ld violations (%ld s)\n", points, problems, seconds);
    std::error_code ignored;
    std::filesystem::remove_all(work_dir, ignored);
    return expect_violations ? (problems > 0 ? 0 : 1) : (problems == 0 ? 0 : 1);
}
