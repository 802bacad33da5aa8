#include "cli/windows/own_window.h"

#include <cstdio>

#include "cli/console.h"
#include "cli/messages.h"
#include "cli/windows/console_input.h"
#include "trailer/windows_calls_win.h"

// A key pressed after the outcome was shown closes the window: keys
// already held then (the auto-repeat of a Y still held down) and keys
// queued before are not one.
void keep_own_window_open(bool volume_given)
{
    if (!console_reach(observe_console_window()).keep_open) {
        return;
    }
    (void)std::fflush(stdout);
    if (!volume_given) {
        (void)show_on_console(DROP_HINT);
    }
    (void)show_on_console(CLOSE_WINDOW_PROMPT);
    DWORD mode = 0;
    HANDLE input = open_raw_input(mode);
    if (input == INVALID_HANDLE_VALUE) {
        return;
    }
    HeldKeys held;
    note_held_keys(held);
    windows_calls().FlushConsoleInputBuffer(input);
    (void)read_fresh_key_from(input, held);
    close_raw_input(input, mode);
    (void)show_on_console("\n");
}
