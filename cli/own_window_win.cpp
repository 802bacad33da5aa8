#include "cli/own_window_win.h"

#include <cstdio>

#include "cli/console_echo.h"
#include "cli/console_input_win.h"
#include "cli/console_window_win.h"
#include "cli/messages.h"

namespace {
// A key pressed after the outcome was shown: keys already held then (the
// auto-repeat of a Y still held down) and keys queued before are not one.
void wait_for_fresh_key(HANDLE input)
{
    HeldKeys held;
    note_held_keys(held);
    FlushConsoleInputBuffer(input);
    for (;;) {
        INPUT_RECORD record;
        DWORD count = 0;
        if (ReadConsoleInputW(input, &record, 1, &count) == FALSE || count != 1) {
            return;
        }
        if (fresh_key_answer(held, event_of(record)) != NO_ANSWER) {
            return;
        }
    }
}
}  // namespace

void keep_own_window_open(bool volume_given)
{
    if (!alone_in_visible_window()) {
        return;
    }
    (void)std::fflush(stdout);
    if (!volume_given) {
        (void)show_on_console(DROP_HINT);
    }
    (void)show_on_console(CLOSE_WINDOW_PROMPT);
    DWORD mode = 0;
    const HANDLE input = open_raw_console_input(mode);
    if (input == INVALID_HANDLE_VALUE) {
        return;
    }
    wait_for_fresh_key(input);
    close_raw_console_input(input, mode);
    (void)show_on_console("\n");
}
