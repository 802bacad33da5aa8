// An in-memory volume file and a scripted key, linked into the driver tests
// in place of the real platform files, so that every failure the file layer
// can report is reachable.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct FakeVolume {
    std::vector<unsigned char> bytes;  // the file's contents
    bool exists = true;
    bool is_standard_output = false;  // the file is also standard output
    bool is_standard_error = false;   // the file is also standard error

    // Failure injection. A call number counts from 1; 0 means never.
    int fail_seek_call = 0;
    std::int64_t read_result = -2;   // -2: move what was asked for
    std::int64_t write_result = -2;  // -2: move what was asked for
    bool flush_fails = false;
    // False: the path no longer names the open file (renamed over, deleted).
    bool still_named = true;
    bool close_fails = false;
    // Grows the file by this many bytes just before the Nth seek, as a
    // writer that ignores the lock would.
    int grow_before_seek_call = 0;
    std::size_t grow_by = 0;
    // Flips a byte of the trailer block just before the Nth seek, at the
    // same size, as such a writer might.
    int change_before_seek_call = 0;

    // What happened.
    std::string opened_path;
    int open_calls = 0;
    int seek_calls = 0;
    int read_calls = 0;
    int write_calls = 0;
    int flush_calls = 0;
    int close_calls = 0;
    std::int64_t position = 0;
    bool is_open = false;
};

extern FakeVolume fake_volume;

struct FakeKey {
    int answer = 'Y';
    int calls = 0;
    bool output_is_console = false;          // standard output is the console itself
    std::string shown;                       // what the driver showed on the console itself
    bool console_refuses = false;            // nothing can be shown on the console
    bool no_console = false;                 // claim_console fails: nobody can answer
    bool claim_fails = false;                // claim_console fails otherwise (no turn can come)
    const char* no_answer_reason = nullptr;  // why no key came, for standard error
    int claims = 0;
    int releases = 0;
    int turns_passed_on = 0;
};

extern FakeKey fake_key;
