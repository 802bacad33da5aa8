/*
 * Checks a recorded run of the tool against a set of rules, each check returning an empty string
 * when its rule holds and a short description of the breach otherwise. A run carries either a
 * strace listing or a log from the Windows wrappers. The volume is found in either by following
 * the descriptors or handles opened on its path, including F_DUPFD copies under strace. The rules
 * cover the volume's final bytes, that "Ok." follows a 2048-byte write made durable, that the exit
 * status matches the outcome shown, and that the console's turn passes on only after the volume is
 * done with.
 */
#include "fault_invariants.h"

#include <algorithm>
#include <cstdlib>
#include <iterator>
#include <sstream>

#include "cli/messages.h"
#include "trailer/locate_trailer.h"
#include "windows_call_log.h"

namespace {
bool shows(const RunRecord& run, const std::string& text)
{
    return run.shown.find(text) != std::string::npos;
}

// strace pads short calls before their result: "fsync(3)     = 0".
std::size_t result_at(const std::string& call)
{
    // Searching from the end skips the padding before the result and any " = " inside the
    // arguments, and returns the offset just past it.
    const std::size_t at = call.rfind(" = ");
    return at == std::string::npos ? std::string::npos : at + 3;
}

bool returns(const std::string& call, const std::string& result)
{
    const std::size_t at = result_at(call);
    // Requires the text after " = " to equal result exactly, so "0" matches "= 0" but not "= 0x10"
    // or "= -1 EIO".
    return at != std::string::npos && call.compare(at, std::string::npos, result) == 0;
}

bool starts_with(const std::string& text, const std::string& start)
{
    return text.rfind(start, 0) == 0;
}
}  // namespace

WindowsCall parse_windows_call(const std::string& line)
{
    WindowsCall call;
    std::istringstream fields(line);
    // A line beginning "! " marks an injection. It is read as mark, name, occurrence (kept in
    // asked) and kind, and flagged so other checks can skip it.
    if (line.rfind("! ", 0) == 0) {
        std::string mark;
        std::string kind;
        fields >> mark >> call.name >> call.asked >> kind;
        call.injected = true;
        call.short_move = kind == "short";
        return call;
    }
    // Handle and result are read as hex, asked and moved as decimal. A line that does not parse
    // gives an empty WindowsCall rather than a partial one.
    fields >> call.name >> std::hex >> call.handle >> std::dec >> call.asked >> std::hex >>
        call.result >> std::dec >> call.moved >> call.path;
    if (!fields) {
        return WindowsCall{};
    }
    return call;
}

std::vector<bool> windows_calls_on_volume(const std::vector<std::string>& log,
                                          const std::string& volume_name)
{
    constexpr unsigned long long GENERIC_WRITE_ACCESS = 0x40000000;
    constexpr unsigned long long NO_HANDLE = ~0ULL;  // INVALID_HANDLE_VALUE
    std::vector<bool> on_volume(log.size(), false);
    std::vector<unsigned long long> open;
    const std::string tail = "\\" + volume_name;
    for (std::size_t i = 0; i < log.size(); ++i) {
        const WindowsCall call = parse_windows_call(log[i]);
        // CreateFileW is excluded below because its handle field holds the access mask, not a
        // handle.
        const bool held = std::count(open.begin(), open.end(), call.handle) > 0;
        on_volume[i] = held && call.name != "CreateFileW";
        // Only successful opens with write access of a path ending in "\name" are followed.
        // Example: an open of "...\vol.img" returning 1a4 marks later calls on 1a4 until a
        // successful CloseHandle of 1a4. An empty name never matches.
        if (call.name == "CreateFileW" && !volume_name.empty() && call.result != NO_HANDLE &&
            (call.handle & GENERIC_WRITE_ACCESS) != 0 && call.path.size() >= tail.size() &&
            call.path.compare(call.path.size() - tail.size(), tail.size(), tail) == 0) {
            open.push_back(call.result);
            on_volume[i] = true;
        }
        if (call.name == "CloseHandle" && held && call.result != 0) {
            // Removing the handle on close keeps a reused handle value from being taken for the
            // volume.
            open.erase(std::find(open.begin(), open.end(), call.handle));
        }
    }
    return on_volume;
}

int descriptor_of(const std::string& call)
{
    // Returns the number after the first '(' when it starts with a digit, e.g. 3 for "close(3)".
    // It returns -1 for "openat(AT_FDCWD, ...)".
    const std::size_t open = call.find('(');
    if (open == std::string::npos || open + 1 >= call.size() || call[open + 1] < '0' ||
        call[open + 1] > '9') {
        return -1;
    }
    return static_cast<int>(std::strtol(call.c_str() + open + 1, nullptr, 10));
}

std::vector<int> volume_descriptors(const std::vector<std::string>& trace, const std::string& path)
{
    std::vector<int> fds;
    if (path.empty()) {
        return fds;
    }
    const std::string quoted = "\"" + path + "\"";
    for (const std::string& call : trace) {
        const std::size_t result = result_at(call);
        if (result == std::string::npos) {
            continue;
        }
        const int value = static_cast<int>(std::strtol(call.c_str() + result, nullptr, 10));
        const bool opens_volume =
            starts_with(call, "openat(") && call.find(quoted) != std::string::npos;
        // A copy counts only when its source is already known, so the trace must be read in order.
        const bool copies_volume = starts_with(call, "fcntl(") &&
                                   call.find("F_DUPFD") != std::string::npos &&
                                   std::count(fds.begin(), fds.end(), descriptor_of(call)) > 0;
        // Failed opens and copies return -1 and are left out.
        if ((opens_volume || copies_volume) && value >= 0) {
            fds.push_back(value);
        }
    }
    return fds;
}

std::string volume_intact_or_repaired(const RunRecord& run)
{
    // No volume recorded, or bytes unchanged, satisfies the rule.
    if (run.volume_path.empty() || run.volume_after == run.volume_before) {
        return "";
    }
    // A change is acceptable only when the user answered yes and the result is byte-for-byte the
    // expected repair.
    if (run.answered_yes && run.volume_after == run.volume_repaired) {
        return "";
    }
    return run.volume_after.size() != run.volume_before.size()
               ? "the volume changed size"
               : "the volume holds neither its old bytes nor the exact repair";
}

namespace {
// The volume's file name, which the Windows call log shows at the end of
// the path opened.
std::string volume_name_of(const RunRecord& run)
{
    const std::size_t slash = run.volume_path.find_last_of("/\\");
    return slash == std::string::npos ? run.volume_path : run.volume_path.substr(slash + 1);
}

// The same on Windows: the WriteFile calls on the volume since it was last
// positioned all succeeded and moved 2048 bytes between them, and a
// FlushFileBuffers of the volume after the last one succeeded.
std::string ok_only_after_flushed_write(const RunRecord& run)
{
    const std::vector<bool> on_volume =
        windows_calls_on_volume(run.windows_calls, volume_name_of(run));
    std::size_t last_write = run.windows_calls.size();
    unsigned long long written = 0;
    bool writes_succeeded = true;
    for (std::size_t i = 0; i < run.windows_calls.size(); ++i) {
        const WindowsCall call = parse_windows_call(run.windows_calls[i]);
        // Each positioning of the volume starts a new block write, so only the writes after the
        // last one are summed. Example: seek, WriteFile 1024, WriteFile 1024 sums to 2048; a lone
        // short write of 1024 fails.
        if (on_volume[i] && call.name == "SetFilePointer") {
            written = 0;
            writes_succeeded = true;
        }
        if (on_volume[i] && call.name == "WriteFile") {
            last_write = i;
            written += call.moved;
            writes_succeeded = writes_succeeded && call.result != 0;
        }
    }
    if (last_write == run.windows_calls.size()) {
        return "\"Ok.\" without any write to the volume";
    }
    const WindowsCall write = parse_windows_call(run.windows_calls[last_write]);
    if (!writes_succeeded || written != 2048) {
        return "\"Ok.\" after writes of the block that did not write 2048 bytes";
    }
    // The flush must come after the last write and be on that write's handle.
    for (std::size_t i = last_write + 1; i < run.windows_calls.size(); ++i) {
        const WindowsCall call = parse_windows_call(run.windows_calls[i]);
        if (on_volume[i] && call.name == "FlushFileBuffers" && call.handle == write.handle &&
            call.result != 0) {
            return "";
        }
    }
    return "\"Ok.\" without a successful FlushFileBuffers of the volume after its last write";
}
}  // namespace

std::string ok_only_after_durable_write(const RunRecord& run)
{
    if (!shows(run, SUCCESS)) {
        return "";
    }
    // A Windows call log, when present, is checked instead of the strace listing.
    if (!run.windows_calls.empty()) {
        return ok_only_after_flushed_write(run);
    }
    // The writes of the volume since it was last positioned: each moved
    // some bytes, or was interrupted before it moved any and is made
    // again; 2048 bytes between them.
    const std::vector<int> fds = volume_descriptors(run.trace, run.volume_path);
    std::size_t last_write = run.trace.size();
    int fd = -1;
    long long written = 0;
    bool writes_succeeded = true;
    for (std::size_t i = 0; i < run.trace.size(); ++i) {
        const std::string& call = run.trace[i];
        const int on = descriptor_of(call);
        // Calls on other descriptors, and calls with no descriptor (-1, unless -1 were recorded),
        // are skipped.
        if (std::count(fds.begin(), fds.end(), on) == 0) {
            continue;
        }
        if (starts_with(call, "lseek(")) {
            written = 0;
            writes_succeeded = true;
        }
        if (starts_with(call, "write(")) {
            last_write = i;
            fd = on;
            const std::size_t at = result_at(call);
            const long long moved =
                at == std::string::npos ? -1 : std::strtoll(call.c_str() + at, nullptr, 10);
            if (moved > 0) {
                written += moved;
            } else if (call.find(" EINTR ", at) == std::string::npos) {
                writes_succeeded = false;
            }
        }
    }
    if (last_write == run.trace.size()) {
        return "\"Ok.\" without any write to the volume";
    }
    if (!writes_succeeded || written != 2048) {
        return "\"Ok.\" after writes of the block that did not write 2048 bytes";
    }
    for (std::size_t i = last_write + 1; i < run.trace.size(); ++i) {
        // Only fsync or fdatasync returning exactly 0 on the descriptor of the last write counts.
        if (descriptor_of(run.trace[i]) == fd && returns(run.trace[i], "0") &&
            (starts_with(run.trace[i], "fsync(") || starts_with(run.trace[i], "fdatasync("))) {
            return "";
        }
    }
    return "\"Ok.\" without a successful fsync of the volume after its last write";
}

std::string status_follows_message(const RunRecord& run)
{
    struct Outcome {
        std::string message;
        int status;
    };
    // The open-failure status grows with the path length up to 255. A path of 10 gives 27; one of
    // 300 gives 255.
    const int open_failed = static_cast<int>(std::min<std::size_t>(255, 17 + run.path_length));
    // The last word of the run decides; the prompt and "Restoring.." come
    // before it.
    const Outcome outcomes[] = {{SUCCESS, 0},      {"Restore Aborted.", 0},
                                {NOT_BROKEN, 0},   {SEEK_FAILED_MESSAGE, 18},
                                {READ_FAILED, 13}, {WRITE_FAILED, 14},
                                {USAGE, 41},       {OPEN_FAILED_AFTER, open_failed}};
    // A volume that did not close cleanly turns a status of 0 into 255,
    // whatever was said before.
    const std::vector<int> fds = volume_descriptors(run.trace, run.volume_path);
    bool close_failed =
        std::any_of(run.trace.begin(), run.trace.end(), [&fds](const std::string& call) {
            return starts_with(call, "close(") &&
                   std::count(fds.begin(), fds.end(), descriptor_of(call)) > 0 &&
                   call.find("= -1 ") != std::string::npos;
        });
    const std::vector<bool> on_volume =
        windows_calls_on_volume(run.windows_calls, volume_name_of(run));
    for (std::size_t i = 0; i < run.windows_calls.size(); ++i) {
        const WindowsCall call = parse_windows_call(run.windows_calls[i]);
        close_failed =
            close_failed || (on_volume[i] && call.name == "CloseHandle" && call.result == 0);
    }
    // The first outcome in this list whose message appears anywhere in the shown text decides. The
    // report quotes only its first line.
    for (const Outcome& outcome : outcomes) {
        if (shows(run, outcome.message)) {
            if (run.status == outcome.status ||
                (outcome.status == 0 && close_failed && run.status == 255)) {
                return "";
            }
            return "\"" + outcome.message.substr(0, outcome.message.find('\n')) +
                   "\" with status " + std::to_string(run.status) + ", not " +
                   std::to_string(outcome.status);
        }
    }
    // An outcome that is no failure keeps its status 0 when standard output
    // could not show it.
    const bool output_failed =
        std::any_of(run.trace.begin(), run.trace.end(), [](const std::string& call) {
            return starts_with(call, "write(1,") && call.find("= -1 ") != std::string::npos;
        });
    return run.status == 0 && !output_failed ? "status 0 without any outcome shown" : "";
}

std::string turn_passed_on_after_the_outcome(const RunRecord& run)
{
    const std::vector<bool> on_volume =
        windows_calls_on_volume(run.windows_calls, volume_name_of(run));
    bool passed_on = false;
    for (std::size_t i = 0; i < run.windows_calls.size(); ++i) {
        const WindowsCall call = parse_windows_call(run.windows_calls[i]);
        // Only a release that returned nonzero counts, and injection marker lines are left out.
        // From then on, any call on the volume, including one on the same line, is a breach.
        passed_on =
            passed_on || (call.name == "ReleaseMutex" && !call.injected && call.result != 0);
        if (passed_on && on_volume[i]) {
            return "the console's turn passed on before the volume was done with";
        }
    }
    return "";
}

std::string failure_on_volume_reported(const RunRecord& run)
{
    // Applies only to runs where the injected failure must be reported, and then any nonzero
    // status satisfies it.
    if (!run.failed_call_must_be_reported || run.status != 0) {
        return "";
    }
    return "a failed call on the volume passed over: status 0";
}

std::string terminal_given_back(const RunRecord& run)
{
    // The run's own flags decide; a changed terminal is accepted when the failed call is one that
    // restores it.
    return run.terminal_as_before || run.failed_call_restores_terminal
               ? ""
               : "the terminal's mode differs from before";
}

std::string ended_in_time(const RunRecord& run)
{
    return run.ended_in_time ? "" : "the run did not end within its bound";
}

std::vector<std::string> violations(const RunRecord& run)
{
    // Every check runs, so a run can report several breaches, in this order.
    const std::vector<std::string> checked = {volume_intact_or_repaired(run),
                                              ok_only_after_durable_write(run),
                                              status_follows_message(run),
                                              failure_on_volume_reported(run),
                                              terminal_given_back(run),
                                              ended_in_time(run),
                                              turn_passed_on_after_the_outcome(run)};
    std::vector<std::string> found;
    std::copy_if(checked.begin(), checked.end(), std::back_inserter(found),
                 [](const std::string& problem) { return !problem.empty(); });
    return found;
}
