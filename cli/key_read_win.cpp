// The confirmation key on Windows: one key press from the console's own
// input device (console_input_win.cpp), read as Unicode.
#include "cli/key_read.h"

#include "cli/console_input_win.h"
#include "cli/console_window_win.h"
#include "cli/dialogue_timing.h"

namespace {
// What the console control handler needs to put the console back.
HANDLE console_input = INVALID_HANDLE_VALUE;
DWORD saved_mode = 0;
// Keys down as the prompt was shown: holding one is no answer to it.
HeldKeys held_at_prompt;

// Ctrl+Break, a closed window, log-off or shut-down while waiting: the
// console goes back to its previous mode before the process is ended.
BOOL WINAPI restore_console_mode(DWORD /*event*/)
{
    SetConsoleMode(console_input, saved_mode);
    return FALSE;  // let the default handling end the process
}

// Waits for the next key press. -1 when the console cannot be read.
int next_key_press()
{
    for (;;) {
        INPUT_RECORD record;
        DWORD count = 0;
        if (ReadConsoleInputW(console_input, &record, 1, &count) == FALSE || count != 1) {
            return -1;
        }
        const int key = fresh_key_answer(held_at_prompt, event_of(record));
        if (key != NO_ANSWER) {
            return key;
        }
    }
}

// Input is dropped until the console has been quiet for a moment: before
// the prompt, what was typed ahead of it (and, under Wine, what the
// terminal still holds); after the answer, what came with it (the rest of a
// paste, auto-repeat, the other half of a surrogate pair), so that none of
// it reaches the shell.
void drop_until_quiet()
{
    const DWORD start = GetTickCount();
    while (GetTickCount() - start < static_cast<DWORD>(DRAIN_BOUND_MS) &&
           WaitForSingleObject(console_input, static_cast<DWORD>(QUIET_MS)) == WAIT_OBJECT_0) {
        FlushConsoleInputBuffer(console_input);
    }
    FlushConsoleInputBuffer(console_input);
}
}  // namespace

// A console's input goes to whichever of its processes reads it: there is
// no background to wait out. The console is set up for the key here,
// before the prompt shows: once the prompt can be seen, the next key is
// the answer, neither echoed nor dropped however long the set-up took,
// and the keys typed before it are gone. A key held down since before the
// prompt (a stuck key, a Y held through the start) is no answer until it
// has been released and pressed again.
bool claim_console()
{
    if (console_input != INVALID_HANDLE_VALUE) {
        return true;
    }
    // Nobody can type into a console without a window, or into a hidden
    // one of the tool's own: waiting would hang the caller for ever.
    if (!someone_can_type()) {
        return false;
    }
    SetConsoleCtrlHandler(restore_console_mode, TRUE);
    console_input = open_raw_console_input(saved_mode);
    if (console_input == INVALID_HANDLE_VALUE) {
        release_console();
        return false;
    }
    drop_until_quiet();
    note_held_keys(held_at_prompt);
    return true;
}

// Back to the mode the console had, and the device closed.
void release_console()
{
    if (console_input != INVALID_HANDLE_VALUE) {
        close_raw_console_input(console_input, saved_mode);
        console_input = INVALID_HANDLE_VALUE;
    }
    SetConsoleCtrlHandler(restore_console_mode, FALSE);
}

int read_confirmation_key()
{
    if (!claim_console()) {
        return -1;
    }
    const int key = next_key_press();
    drop_until_quiet();
    release_console();
    return key;
}
