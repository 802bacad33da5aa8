// The console on Windows: who can answer at it (console_reach.h decides
// from what console_input.cpp observes), the turn among copies of the tool
// on one console, its input device in the mode keys are read in, and the
// dialogue's text on the screen buffer on display.
#include "cli/console.h"

#include <cstring>

#include "cli/dialogue/console_turn.h"
#include "cli/windows/console_input.h"
#include "cli/windows/screen_buffer.h"

namespace {
// The dialogue's hold on the console, from claim to release.
struct Console {
    HANDLE input = INVALID_HANDLE_VALUE;  // CONIN$, in raw mode
    DWORD saved_mode = 0;                 // its mode before, to give back
    HANDLE turn = nullptr;                // the console's dialogue mutex, owned
    HeldKeys held;                        // keys down as the prompt was shown
};
Console console;

// One dialogue per console: copies of the tool on one console (`start /b`)
// take turns through a mutex named after the console's window. The wait
// ends when the copy holding the turn ends, however it ends (the mutex is
// then abandoned, and owned).
bool take_turn()
{
    wchar_t name[CONSOLE_TURN_NAME_SIZE];
    console_turn_name(reinterpret_cast<ULONG_PTR>(GetConsoleWindow()), name);
    const HANDLE turn = CreateMutexW(nullptr, FALSE, name);
    if (turn == nullptr) {
        return false;
    }
    const DWORD waited = WaitForSingleObject(turn, INFINITE);
    if (waited != WAIT_OBJECT_0 && waited != WAIT_ABANDONED) {
        CloseHandle(turn);
        return false;
    }
    console.turn = turn;
    return true;
}

void give_turn_back()
{
    if (console.turn != nullptr) {
        ReleaseMutex(console.turn);
        CloseHandle(console.turn);
        console.turn = nullptr;
    }
}

// Ctrl+Break or a closed window while waiting: the console goes back to
// its previous mode before the process is ended.
BOOL WINAPI restore_console_mode(DWORD /*event*/)
{
    SetConsoleMode(console.input, console.saved_mode);
    return FALSE;  // let the default handling end the process
}
}  // namespace

bool show_on_console(const char* text)
{
    return show_on_console(text, std::strlen(text));
}

bool show_on_console(const char* bytes, std::size_t length)
{
    const HANDLE screen = open_active_screen_buffer();
    if (screen == INVALID_HANDLE_VALUE) {
        return false;  // no console: nobody to show it to
    }
    DWORD written = 0;
    const bool shown =
        WriteConsoleA(screen, bytes, static_cast<DWORD>(length), &written, nullptr) != FALSE &&
        written == length;
    CloseHandle(screen);
    return shown;
}

// Standard output shows what is printed only when it is the screen buffer
// on display: a program with a full-screen buffer of its own may hand the
// tool another one.
bool standard_output_is_console()
{
    const HANDLE output = GetStdHandle(STD_OUTPUT_HANDLE);
    DWORD mode = 0;
    return GetConsoleMode(output, &mode) != FALSE && is_active_screen_buffer(output);
}

// A console's input goes to whichever of its processes reads it: there is
// no background to wait out, only another copy's dialogue. The console is
// set up for the key here, before the prompt shows: once the prompt can be
// seen, the next key is the answer, neither echoed nor dropped however long
// the set-up took, and the keys typed before it are gone. A key held down
// since before the prompt (a stuck key, a Y held through the start) is no
// answer until it has been released and pressed again.
bool claim_console()
{
    if (console.input != INVALID_HANDLE_VALUE) {
        return true;
    }
    // Nobody can type into a console without a window, or into a hidden
    // window: waiting would hang the caller for ever.
    if (!console_reach(observe_console_window()).can_ask || !take_turn()) {
        return false;
    }
    SetConsoleCtrlHandler(restore_console_mode, TRUE);
    console.input = open_raw_input(console.saved_mode);
    if (console.input == INVALID_HANDLE_VALUE) {
        release_console();
        return false;
    }
    drop_input_until_quiet(console.input);
    note_held_keys(console.held);
    return true;
}

// Back to the mode the console had, the device closed, the turn given on.
void release_console()
{
    if (console.input != INVALID_HANDLE_VALUE) {
        close_raw_input(console.input, console.saved_mode);
        console.input = INVALID_HANDLE_VALUE;
    }
    SetConsoleCtrlHandler(restore_console_mode, FALSE);
    give_turn_back();
}

int read_confirmation_key()
{
    if (!claim_console()) {
        return -1;
    }
    const int key = read_fresh_key_from(console.input, console.held);
    drop_input_until_quiet(console.input);
    release_console();
    return key;
}
