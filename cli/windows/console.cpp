// The console on Windows: who can answer at it (console_reach.h decides
// from what console_input.cpp observes), the turn among copies of the tool
// on one console, its input device in the mode keys are read in, and the
// dialogue's text on the screen buffer on display.
#include "cli/console.h"

#include <cstring>

#include "cli/dialogue/console_turn.h"
#include "cli/messages.h"
#include "cli/windows/console_input.h"
#include "cli/windows/screen_buffer.h"
#include "trailer/windows_calls_win.h"

namespace {
// The dialogue's hold on the console, from claim to release. The Ctrl
// handler runs on a thread of its own: it reads `input` and
// `mode_to_give_back` only under `lock`, and the main thread changes them
// only under it, so that a Ctrl+Break during the release never acts on a
// handle already closed.
struct Console {
    CRITICAL_SECTION lock;
    bool lock_made = false;
    HANDLE input = INVALID_HANDLE_VALUE;  // CONIN$, in raw mode
    DWORD mode_to_give_back = 0;
    HANDLE turn = nullptr;        // the console's dialogue mutex, owned
    bool turn_abandoned = false;  // its last holder ended without giving it back
    HeldKeys held;                // keys down as the prompt was shown
};
Console console;

// One dialogue per console: copies of the tool on one console (`start /b`)
// take turns through a mutex named after the console's window. The wait
// ends when the copy holding the turn ends, however it ends (the mutex is
// then abandoned, and owned). Held already: true at once.
bool take_turn()
{
    if (console.turn != nullptr) {
        return true;
    }
    wchar_t name[CONSOLE_TURN_NAME_SIZE];
    console_turn_name(reinterpret_cast<ULONG_PTR>(windows_calls().GetConsoleWindow()), name);
    const HANDLE turn = windows_calls().CreateMutexW(nullptr, FALSE, name);
    if (turn == nullptr) {
        return false;
    }
    const DWORD waited = windows_calls().WaitForSingleObject(turn, INFINITE);
    if (waited != WAIT_OBJECT_0 && waited != WAIT_ABANDONED) {
        windows_calls().CloseHandle(turn);
        return false;
    }
    console.turn = turn;
    console.turn_abandoned = waited == WAIT_ABANDONED;
    return true;
}

void give_turn_back()
{
    if (console.turn != nullptr) {
        windows_calls().ReleaseMutex(console.turn);
        windows_calls().CloseHandle(console.turn);
        console.turn = nullptr;
    }
}

bool someone_can_answer()
{
    return console_reach(observe_console_window()).can_ask;
}

// Ctrl+Break or a closed window while waiting: the console goes back to
// the mode to give back before the process is ended.
BOOL WINAPI restore_console_mode(DWORD /*event*/)
{
    windows_calls().EnterCriticalSection(&console.lock);
    if (console.input != INVALID_HANDLE_VALUE) {
        windows_calls().SetConsoleMode(console.input, console.mode_to_give_back);
    }
    windows_calls().LeaveCriticalSection(&console.lock);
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
    const bool shown = windows_calls().WriteConsoleA(screen, bytes, static_cast<DWORD>(length),
                                                     &written, nullptr) != FALSE &&
                       written == length;
    windows_calls().CloseHandle(screen);
    return shown;
}

bool show_prompt_on_console(const char* prompt)
{
    return show_on_console(prompt);
}

// Standard output shows what is printed only when it is the screen buffer
// on display: a program with a full-screen buffer of its own may hand the
// tool another one. The probe nudges standard output's cursor for a
// moment, so it runs within the turn (taken here, held for the dialogue
// that follows): two copies starting together never read each other's
// nudge.
bool standard_output_is_console()
{
    const HANDLE output = windows_calls().GetStdHandle(STD_OUTPUT_HANDLE);
    if (!is_console_output(output)) {
        return false;
    }
    if (someone_can_answer()) {
        (void)take_turn();
    }
    return is_active_screen_buffer(output);
}

// A console's input goes to whichever of its processes reads it: there is
// no background to wait out, only another copy's dialogue. The console is
// set up for the key here, before the prompt shows: once the prompt can be
// seen, the next key is the answer, neither echoed nor dropped however long
// the set-up took, and the keys typed before it are gone. A key held down
// since before the prompt (a stuck key, a Y held through the start) is no
// answer until it has been released and pressed again.
ConsoleClaim claim_console()
{
    if (console.input != INVALID_HANDLE_VALUE) {
        return ConsoleClaim::ready;
    }
    // Nobody can type into a console without a window, into a hidden
    // window, or into a terminal's console whose keys go elsewhere:
    // waiting would hang the caller for ever.
    if (!someone_can_answer()) {
        return ConsoleClaim::nobody_can_answer;
    }
    if (!take_turn()) {
        return ConsoleClaim::failed;
    }
    if (!console.lock_made) {
        windows_calls().InitializeCriticalSection(&console.lock);
        console.lock_made = true;
    }
    DWORD mode_to_give_back = 0;
    const HANDLE input = open_raw_input(mode_to_give_back, console.turn_abandoned);
    if (input == INVALID_HANDLE_VALUE) {
        give_turn_back();
        return ConsoleClaim::nobody_can_answer;
    }
    windows_calls().EnterCriticalSection(&console.lock);
    console.input = input;
    console.mode_to_give_back = mode_to_give_back;
    windows_calls().LeaveCriticalSection(&console.lock);
    windows_calls().SetConsoleCtrlHandler(restore_console_mode, TRUE);
    drop_input_until_quiet(console.input);
    note_held_keys(console.held);
    return ConsoleClaim::ready;
}

const char* nobody_can_answer_advice()
{
    return NO_CONSOLE_ADVICE;
}

// Back to the mode to give back, the device closed, the turn given on.
void release_console()
{
    if (console.input != INVALID_HANDLE_VALUE) {
        windows_calls().SetConsoleCtrlHandler(restore_console_mode, FALSE);
        windows_calls().EnterCriticalSection(&console.lock);
        close_raw_input(console.input, console.mode_to_give_back);
        console.input = INVALID_HANDLE_VALUE;
        windows_calls().LeaveCriticalSection(&console.lock);
    }
    give_turn_back();
}

int read_confirmation_key()
{
    if (claim_console() != ConsoleClaim::ready) {
        return -1;
    }
    const int key = read_fresh_key_from(console.input, console.held);
    drop_input_until_quiet(console.input);
    release_console();
    return key;
}
