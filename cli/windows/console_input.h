// Windows: the console's operations as the dialogue's state machine uses
// them (cli/dialogue/console_dialogue.h), and what the closing wait of a
// window of the tool's own reads. Each function observes or does one
// thing; the decisions are cli/dialogue's.
#pragma once

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include "cli/dialogue/console_dialogue.h"
#include "cli/dialogue/console_key.h"
#include "cli/dialogue/console_reach.h"

// The console's operations, Win32 calls and nothing else. `on_ctrl_event`
// is the handler that watch_ctrl_events registers; it takes the lock that
// hold_ctrl_events takes.
ConsoleOps windows_console_ops(PHANDLER_ROUTINE on_ctrl_event);

// The console's window as the reach rule sees it.
ConsoleWindowView observe_console_window();

// The console itself, not standard input (a redirected standard input
// cannot answer), with line input, echo and Ctrl+C processing off.
// `mode_to_give_back` receives the mode to put back at the end: the mode
// found, made usable where a killed copy left it raw (console_turn.h).
// INVALID_HANDLE_VALUE when there is no console or it refuses raw mode.
HANDLE open_raw_input(DWORD& mode_to_give_back);
void close_raw_input(HANDLE input, DWORD mode_to_give_back);

// The keys held down now, as the keyboard reports them.
void note_held_keys(HeldKeys& held);

// The next fresh key press on `input` (read_fresh_key): keys held since
// `held` was noted are no key press until released, and a key followed at
// once by another is 0.
int read_fresh_key_from(HANDLE& input, HeldKeys& held);
