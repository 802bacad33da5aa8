// The controlling terminal on POSIX: the system calls behind the dialogue's
// operations table (cli/dialogue/terminal_dialogue.h). Each observes or
// does one thing and reports; the dialogue decides. cli/posix/console.cpp
// owns the dialogue and hands it these operations.
#pragma once

#include <cstddef>

#include "cli/dialogue/terminal_dialogue.h"

// Opens the controlling terminal (/dev/tty, whatever the standard
// descriptors are); from then on the signals that end or stop the process
// are held until the dialogue's give-back (release_signals). False when the process has no
// terminal that can be opened. Opens once: later calls report the first.
bool open_controlling_terminal();

// The open terminal's operations.
TerminalOps controlling_terminal_ops();

// Where the controlling terminal could not be opened: one line for
// standard error that says what is really missing.
const char* nobody_at_the_terminal_advice();

// Writes all of `bytes` to the controlling terminal, opened for this text
// alone, when no dialogue has opened it. False when it could not be shown.
bool write_to_unclaimed_terminal(const char* bytes, std::size_t length);
