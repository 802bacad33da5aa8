// The Windows fault sweep's judge, built for Windows and run under Wine
// once the runs are done: it reads what each run left (a record per run,
// written by windows_fault_sweep.sh) and checks the same invariants as the
// POSIX sweep (fault_invariants.h).
//   windows_fault_check.exe RECORDS [--expect-violations]
// A record is a block of "KEY VALUE" lines ending in "end":
//   run LABEL, volume NAME|-, before FILE, after FILE, repaired FILE|-,
//   yes 0|1, status N, path_length N, in_time 0|1,
//   mode_before HEX|unknown, mode_after HEX|unknown, screen FILE, log FILE
// Prints each violation and "N points injected, M violations"; fails when
// M > 0, or, with --expect-violations, when M = 0.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "fault_invariants.h"

namespace {
std::vector<std::string> read_lines(const std::string& path)
{
    std::vector<std::string> lines;
    std::ifstream in(path, std::ios::binary);
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        lines.push_back(line);
    }
    return lines;
}

Bytes read_bytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string read_text(const std::string& path)
{
    std::string text;
    for (const std::string& line : read_lines(path)) {
        text += line + "\n";
    }
    return text;
}

// The call failed on purpose: the line after the "!" line.
struct Injected {
    bool found = false;
    bool short_move = false;  // part of the bytes moved: no failure to report
    std::size_t at = 0;
    WindowsCall call;
};

Injected injected_call(const std::vector<std::string>& log)
{
    Injected injected;
    for (std::size_t i = 0; i + 1 < log.size(); ++i) {
        const WindowsCall mark = parse_windows_call(log[i]);
        if (mark.injected) {
            injected.found = true;
            injected.short_move = mark.short_move;
            injected.at = i + 1;
            injected.call = parse_windows_call(log[i + 1]);
            return injected;
        }
    }
    return injected;
}

// Console input modes with line input on: a mode that puts the console
// back for a shell, never the raw one the dialogue reads keys in.
constexpr unsigned long long LINE_INPUT = 0x2;

struct Tally {
    int points = 0;
    int violations = 0;
};

void check(const std::map<std::string, std::string>& fields, Tally& tally)
{
    const auto field = [&fields](const char* key) {
        const auto found = fields.find(key);
        return found == fields.end() ? std::string() : found->second;
    };
    RunRecord run;
    const std::string volume = field("volume");
    run.volume_path = volume == "-" ? "" : volume;
    if (!run.volume_path.empty()) {
        run.volume_before = read_bytes(field("before"));
        run.volume_after = read_bytes(field("after"));
        if (field("repaired") != "-") {
            run.volume_repaired = read_bytes(field("repaired"));
        }
    }
    run.answered_yes = field("yes") == "1";
    run.shown = read_text(field("screen"));
    run.status = static_cast<int>(std::strtol(field("status").c_str(), nullptr, 10));
    run.path_length = std::strtoul(field("path_length").c_str(), nullptr, 10);
    run.ended_in_time = field("in_time") == "1";
    run.terminal_as_before =
        field("mode_before") != "unknown" && field("mode_before") == field("mode_after");
    run.windows_calls = read_lines(field("log"));

    const Injected injected = injected_call(run.windows_calls);
    if (injected.found) {
        ++tally.points;
        const std::vector<bool> on_volume =
            windows_calls_on_volume(run.windows_calls, run.volume_path);
        run.failed_call_must_be_reported = on_volume[injected.at] && !injected.short_move;
        run.failed_call_restores_terminal =
            injected.call.name == "SetConsoleMode" && (injected.call.asked & LINE_INPUT) != 0;
    }
    const std::vector<std::string> found = violations(run);
    for (const std::string& problem : found) {
        ++tally.violations;
        (void)std::printf("VIOLATION %s: %s (status %d)\n", field("run").c_str(), problem.c_str(),
                          run.status);
    }
    // What the run showed and its last calls, to see why.
    if (!found.empty()) {
        (void)std::printf("  shown:\n%s  last calls:\n", run.shown.c_str());
        const std::size_t from = run.windows_calls.size() > 12 ? run.windows_calls.size() - 12 : 0;
        for (std::size_t i = from; i < run.windows_calls.size(); ++i) {
            (void)std::printf("    %s\n", run.windows_calls[i].c_str());
        }
    }
}
}  // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        (void)std::fputs("usage: windows_fault_check.exe RECORDS [--expect-violations]\n", stderr);
        return 2;
    }
    const bool expect_violations = argc > 2 && std::strcmp(argv[2], "--expect-violations") == 0;
    Tally tally;
    std::map<std::string, std::string> fields;
    for (const std::string& line : read_lines(argv[1])) {
        if (line == "end") {
            check(fields, tally);
            fields.clear();
            continue;
        }
        const std::size_t space = line.find(' ');
        if (space != std::string::npos) {
            fields[line.substr(0, space)] = line.substr(space + 1);
        }
    }
    (void)std::printf("%d points injected, %d violations\n", tally.points, tally.violations);
    if (tally.points == 0) {
        (void)std::puts("no point was injected: the sweep ran nothing");
        return 1;
    }
    return (tally.violations > 0) != expect_violations ? 1 : 0;
}
