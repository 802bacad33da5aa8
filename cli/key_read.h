// The confirmation key, read from the console itself (never from standard
// input) with no echo and no waiting for Enter. One implementation per
// platform: key_read_posix.cpp, console_win.cpp.
#pragma once

// Waits until this process may hold the dialogue on the console, and makes
// the console ready for the key; called before the prompt is shown, so
// that the next key pressed once the prompt can be seen is the answer and
// keys typed before are dropped. On POSIX: its process group is in the
// terminal's foreground (a copy started in the background waits for `fg`),
// no other copy of the tool holds a dialogue on the same terminal, and the
// terminal is raw. On Windows: no other copy of the tool holds a dialogue
// on the same console, and the console is in the mode the key is read in.
// False when there is no console, nobody can type into it, or no turn can
// ever come (an orphaned copy, a terminal that has gone).
bool claim_console();

// Gives the console back when no key is read after claim_console (the
// prompt could be shown nowhere).
void release_console();

// Waits for one key press and returns:
//   the character's code as typed, for a key that produces a character
//   (Ctrl+C arrives as 3 instead of interrupting the process), only when
//   no other key follows it within the key gap, so that a paste that
//   begins with Y gives 0;
//   0 for a key that produces no character, such as an arrow, function or
//   editing key;
//   -1 when there is no console to read.
// The console's previous mode is restored before it returns.
int read_confirmation_key();
