// Windows: what the console is, and its input device as the dialogue and
// the closing wait read it. Each function observes or does one thing; the
// decisions are cli/dialogue's (console_reach.h, console_key.h, drain.h).
#pragma once

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include "cli/dialogue/console_key.h"
#include "cli/dialogue/console_reach.h"

// The console's window as the reach rule sees it.
ConsoleWindowView observe_console_window();

// The console itself, not standard input (a redirected standard input
// cannot answer), with line input, echo and Ctrl+C processing off.
// `mode_to_give_back` receives the mode to put back at the end: the mode
// found, made usable where a killed copy left it raw or `turn_abandoned`
// says one did (console_turn.h). INVALID_HANDLE_VALUE when there is no
// console or it refuses raw mode.
HANDLE open_raw_input(DWORD& mode_to_give_back, bool turn_abandoned);
void close_raw_input(HANDLE input, DWORD mode_to_give_back);

// The keys held down now, as the keyboard reports them.
void note_held_keys(HeldKeys& held);

// The next fresh key press on `input` (read_fresh_key): keys held since
// `held` was noted are no key press until released, and a key followed at
// once by another is 0.
int read_fresh_key_from(HANDLE& input, HeldKeys& held);

// Drops input until the console has been quiet for a moment (drain.h).
void drop_input_until_quiet(HANDLE input);
