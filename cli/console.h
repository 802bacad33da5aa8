// What the driver needs of the console, on every platform: the one seam
// between the run and the system it runs on. One implementation per
// platform, chosen by the build: cli/posix/console.cpp (the controlling
// terminal), cli/windows/console.cpp (the Windows console).
#pragma once

#include <cstddef>

// ---- Showing text -----------------------------------------------------------

// Shows `text` on the console (the controlling terminal, or the console's
// screen buffer on display) whatever standard output is; standard output
// itself is never written here. False when it could not be shown: there is
// no console, or writing to it failed.
bool show_on_console(const char* text);
bool show_on_console(const char* bytes, std::size_t length);

// True when standard output is the console, which then shows what is
// printed there.
bool standard_output_is_console();

// ---- Asking -----------------------------------------------------------------

// Shows the prompt on the claimed console. It counts as shown only once it
// is whole on the screen; where the console must be claimed again (after a
// stop, on POSIX), it is shown again before a key counts. False when it
// could not be shown.
bool show_prompt_on_console(const char* prompt);

// Waits until this process may hold the dialogue on the console, and makes
// the console ready for the key; called before the prompt is shown, so
// that the next key pressed once the prompt can be seen is the answer and
// keys typed before are dropped. On POSIX: its process group is in the
// terminal's foreground (a copy started in the background waits for `fg`),
// no other copy of the tool holds a dialogue on the same terminal, and the
// terminal is raw. On Windows: no other copy of the tool holds a dialogue
// on the same console, and the console is in the mode the key is read in.
enum class ConsoleClaim {
    ready,              // the console is claimed and ready for the key
    nobody_can_answer,  // there is no console, or none anyone can type into
    failed,             // no turn can ever come (an orphaned copy, a terminal
                        // that has gone), or the console refuses raw mode
};
ConsoleClaim claim_console();

// Where nobody can answer: one line for standard error that says why and
// what to do instead.
const char* nobody_can_answer_advice();

// Where no key came although someone could answer (claim_console failed,
// the prompt could not be shown, or read_confirmation_key gave -1): one
// line for standard error that says why, or null when there is nothing to
// say. On POSIX: the terminal hung up or went away.
const char* no_answer_reason();

// Called once the run has said its last word (flushed): another copy of
// the tool on this console may ask from now on. The console's turn, kept
// since the answer, is passed on here, so that another copy's prompt never
// lands inside this copy's outcome ("Restoring..Ok.").
void pass_console_turn_on();

// Gives the console back when no key is read after claim_console (the
// prompt could be shown nowhere, or nobody could answer).
void release_console();

// Waits for one key press and returns:
//   the character's code as typed, for a key that produces a character
//   (Ctrl+C arrives as 3 instead of interrupting the process), only when
//   no other key follows it within the key gap, so that a paste that
//   begins with Y gives 0;
//   0 for a key that produces no character, such as an arrow, function or
//   editing key;
//   -1 when there is no console to read.
// The console is given back before it returns: its previous mode restored,
// the turn passed on.
int read_confirmation_key();
