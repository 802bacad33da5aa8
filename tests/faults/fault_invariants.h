// What must hold after any run of the tool, whatever system call failed in
// it: each a plain function of what the run left behind.
#pragma once

#include <string>
#include <vector>

#include "../volume_files.h"

struct RunRecord {
    std::string volume_path;  // "" when the run named no volume file
    Bytes volume_before;
    Bytes volume_after;
    Bytes volume_repaired;        // what a repair must make of it
    bool answered_yes = false;    // Y was typed at the prompt
    std::string shown;            // the terminal's screen, line breaks as LF
    int status = 0;               // exit status, or -1000 - the signal
    std::size_t path_length = 0;  // of the path argument, for the open-failure status
    bool ended_in_time = false;
    bool terminal_as_before = false;
    std::vector<std::string> trace;  // the run's system calls, as strace wrote them
    // On Windows, in place of the trace: the run's Windows calls as the
    // test copy of the tool logged them (windows_call_log.h).
    std::vector<std::string> windows_calls;
    // The failed call worked on the volume's open descriptor, with an error
    // that the tool must report rather than pass over.
    bool failed_call_must_be_reported = false;
    // The failed call is the one that puts the terminal's mode back: with
    // it gone, nothing is left that could.
    bool failed_call_restores_terminal = false;
};

// Each returns "" when it holds, else what went wrong.
std::string volume_intact_or_repaired(const RunRecord& run);
std::string ok_only_after_durable_write(const RunRecord& run);
std::string status_follows_message(const RunRecord& run);
std::string failure_on_volume_reported(const RunRecord& run);
std::string terminal_given_back(const RunRecord& run);
std::string ended_in_time(const RunRecord& run);
// Windows: the console's turn (its mutex) is passed on only once the run
// is done with the volume, after its outcome, so that another copy's
// prompt never lands inside that outcome.
std::string turn_passed_on_after_the_outcome(const RunRecord& run);

// Every invariant that does not hold.
std::vector<std::string> violations(const RunRecord& run);

// The descriptors a trace shows the volume opened as (the open and the
// copies made of it).
std::vector<int> volume_descriptors(const std::vector<std::string>& trace, const std::string& path);

// The descriptor a traced call works on, when its first argument is one; -1
// otherwise.
int descriptor_of(const std::string& call);

// One line of a Windows call log, read back.
struct WindowsCall {
    std::string name;
    unsigned long long handle = 0;  // for CreateFileW: the access asked for
    unsigned long long asked = 0;
    unsigned long long result = 0;
    unsigned long long moved = 0;
    std::string path;
    bool injected = false;    // the "!" line before a call failed on purpose
    bool short_move = false;  // ... which moves part of its bytes rather than failing
};
WindowsCall parse_windows_call(const std::string& line);

// For each line of a Windows call log: whether the call worked on the
// volume (`path` ends in `volume_name`) while the tool held it open.
std::vector<bool> windows_calls_on_volume(const std::vector<std::string>& log,
                                          const std::string& volume_name);
