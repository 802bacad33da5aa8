// The controlling terminal on POSIX: the system calls behind the dialogue's
// state machine (terminal_dialogue.h). Used by key_read_posix.cpp, which
// runs the dialogue, and console_echo_posix.cpp, which writes to the same
// descriptor.
#pragma once

#include <cstddef>

#include "cli/terminal_dialogue.h"

// The dialogue on the controlling terminal, opened by its own name on first
// use; from then on the signals that end or stop the process are held until
// the give-back. Null when the process has no terminal that can be opened.
TerminalDialogue* controlling_terminal_dialogue();

// Writes all of `bytes` to the terminal: the dialogue's descriptor once it
// is open, else the controlling terminal opened for this alone. While a
// write waits (output paused, a slow terminal), signals are acted on as at
// the prompt. False when the text could not be shown.
bool write_to_terminal(const char* bytes, std::size_t length);
