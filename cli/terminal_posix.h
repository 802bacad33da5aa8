// The controlling terminal during the dialogue, on POSIX: whose turn it is,
// its modes, the signals that arrive while the tool waits, and the lock
// that keeps two copies of the tool from holding a dialogue on it at once.
// Used by key_read_posix.cpp, which decodes the bytes read here.
#pragma once

// Opens the controlling terminal and waits for this process's turn on it:
// its process group in the foreground (a copy started in the background
// stops itself, as job-control programs do, until `fg`), and no other copy
// of the tool holding a dialogue on the same terminal. False when there is
// no terminal. The turn lasts until the process ends.
bool terminal_take_turn();

enum class TerminalRead { byte, silence, gone };

// Starts the wait for a key: from here on the signals that end or stop the
// process are handled between reads, so that the terminal's mode is always
// given back first. Keys typed before this are dropped.
void terminal_begin_wait();

// One byte typed at the terminal in raw mode, waiting at most `timeout_ms`
// (-1: for as long as it takes). In between it gives the terminal back
// for a stop and takes it again in the foreground, and ends the process,
// terminal restored, for an ending signal.
TerminalRead terminal_read_byte(int timeout_ms, unsigned char& byte);

// Ends the wait: what else was typed with the answer is read and dropped
// until the terminal has been quiet for a moment (a paste, the tail of a
// slow key), the mode the terminal had is put back, and signals take
// their usual course again.
void terminal_end_wait();
