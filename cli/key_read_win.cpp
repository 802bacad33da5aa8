// The confirmation key on Windows: one key press from the console's own
// input device (console_input_win.cpp), read as Unicode.
#include "cli/key_read.h"

#include "cli/console_input_win.h"
#include "cli/console_window_win.h"

namespace {
// After the answer: input is dropped until the console has been quiet for
// this long, but for no longer than the bound, so that a stuck key cannot
// keep the tool alive.
constexpr DWORD QUIET_MS = 150;
constexpr DWORD DRAIN_BOUND_MS = 2000;

// What the console control handler needs to put the console back.
HANDLE console_input = INVALID_HANDLE_VALUE;
DWORD saved_mode = 0;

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
        const int key = console_key_answer(event_of(record));
        if (key != NO_ANSWER) {
            return key;
        }
    }
}

// What came with the answer (the rest of a paste, auto-repeat, the other
// half of a surrogate pair) is dropped until the console is quiet, so that
// none of it reaches the shell.
void drop_what_follows()
{
    const DWORD start = GetTickCount();
    while (GetTickCount() - start < DRAIN_BOUND_MS &&
           WaitForSingleObject(console_input, QUIET_MS) == WAIT_OBJECT_0) {
        FlushConsoleInputBuffer(console_input);
    }
    FlushConsoleInputBuffer(console_input);
}
}  // namespace

// A console's input goes to whichever of its processes reads it: there is
// no background to wait out.
bool claim_console()
{
    return true;
}

int read_confirmation_key()
{
    // Nobody can type into a console without a window, or into a hidden
    // one of the tool's own: waiting would hang the caller for ever.
    if (!someone_can_type()) {
        return -1;
    }
    SetConsoleCtrlHandler(restore_console_mode, TRUE);
    int key = -1;
    console_input = open_raw_console_input(saved_mode);
    if (console_input != INVALID_HANDLE_VALUE) {
        // Only a key pressed in answer to the prompt counts, not one typed
        // ahead of it.
        FlushConsoleInputBuffer(console_input);
        key = next_key_press();
        drop_what_follows();
        close_raw_console_input(console_input, saved_mode);
        console_input = INVALID_HANDLE_VALUE;
    }
    SetConsoleCtrlHandler(restore_console_mode, FALSE);
    return key;
}
