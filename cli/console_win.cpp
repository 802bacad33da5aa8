// The Windows console: who can answer at it (console_reach.h decides from
// what this file observes), its input device in the mode keys are read in,
// the turn among copies of the tool on one console, and fresh key presses
// (console_key.h decides what the records mean) for the prompt and for the
// closing wait alike.
#include "cli/console_win.h"

#include <cstdio>
#include <cwchar>

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include "cli/console_echo.h"
#include "cli/console_key.h"
#include "cli/console_reach.h"
#include "cli/dialogue_timing.h"
#include "cli/key_read.h"
#include "cli/messages.h"
#include "cli/screen_buffer_win.h"

namespace {
// The dialogue's hold on the console, from claim to release.
struct Console {
    HANDLE input = INVALID_HANDLE_VALUE;  // CONIN$, in raw mode
    DWORD saved_mode = 0;                 // its mode before, to give back
    HANDLE turn = nullptr;                // the console's dialogue mutex, owned
    HeldKeys held;                        // keys down as the prompt was shown
};
Console console;

// ---- What the console is ----------------------------------------------------

// A console drawn in a window has a font; one whose host is a terminal
// (Wine run from a terminal) has none to draw with. When that cannot be
// read, the console is taken for a window.
bool console_draws_text()
{
    const HANDLE output = open_active_screen_buffer();
    if (output == INVALID_HANDLE_VALUE) {
        return true;
    }
    CONSOLE_FONT_INFO font = {};
    const bool known = GetCurrentConsoleFont(output, FALSE, &font) != FALSE;
    CloseHandle(output);
    return !known || font.dwFontSize.X != 0;
}

ConsoleWindowView observe_console_window()
{
    ConsoleWindowView view;
    const HWND window = GetConsoleWindow();
    if (window == nullptr) {
        return view;
    }
    char class_name[64] = "";
    if (GetClassNameA(window, class_name, sizeof class_name) == 0) {
        class_name[0] = '\0';
    }
    view.kind = console_window_kind(class_name);
    view.visible = IsWindowVisible(window) != FALSE;
    view.draws_text = console_draws_text();
    DWORD processes[2];
    view.alone = GetConsoleProcessList(processes, 2) == 1;
    return view;
}

// ---- The console's input --------------------------------------------------

// The console itself, not standard input (a redirected standard input
// cannot answer), with line input, echo and Ctrl+C processing off.
// INVALID_HANDLE_VALUE when there is no console or it refuses raw mode.
HANDLE open_raw_input(DWORD& saved_mode)
{
    const HANDLE input =
        CreateFileW(L"CONIN$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                    nullptr, OPEN_EXISTING, 0, nullptr);
    if (input == INVALID_HANDLE_VALUE) {
        return INVALID_HANDLE_VALUE;
    }
    const DWORD cooked = ENABLE_LINE_INPUT | ENABLE_ECHO_INPUT | ENABLE_PROCESSED_INPUT;
    if (GetConsoleMode(input, &saved_mode) == FALSE ||
        SetConsoleMode(input, saved_mode & ~cooked) == FALSE) {
        CloseHandle(input);
        return INVALID_HANDLE_VALUE;
    }
    return input;
}

void close_raw_input(HANDLE input, DWORD saved_mode)
{
    SetConsoleMode(input, saved_mode);
    CloseHandle(input);
}

// The keys held down now, as the keyboard reports them.
void note_held_keys(HeldKeys& held)
{
    for (int key = 0; key < 256; ++key) {
        held.down[key] = (GetAsyncKeyState(key) & 0x8000) != 0;
    }
}

// The fields of a record that console_key.h looks at. The character comes
// as Unicode, never converted to a code page, where a look-alike such as Ý
// or Ｙ could become Y.
ConsoleKeyEvent event_of(const INPUT_RECORD& record)
{
    ConsoleKeyEvent event;
    event.is_key = record.EventType == KEY_EVENT;
    if (event.is_key) {
        const KEY_EVENT_RECORD& key = record.Event.KeyEvent;
        event.down = key.bKeyDown != FALSE;
        event.virtual_key = key.wVirtualKeyCode;
        event.unit = key.uChar.UnicodeChar;
        event.control_state = key.dwControlKeyState;
        event.repeat_count = key.wRepeatCount;
    }
    return event;
}

ConsoleWait next_record(void* context, int timeout_ms, ConsoleKeyEvent& event)
{
    const HANDLE input = *static_cast<HANDLE*>(context);
    const DWORD wait = timeout_ms < 0 ? INFINITE : static_cast<DWORD>(timeout_ms);
    const DWORD waited = WaitForSingleObject(input, wait);
    if (waited == WAIT_TIMEOUT) {
        return ConsoleWait::quiet;
    }
    INPUT_RECORD record;
    DWORD count = 0;
    if (waited != WAIT_OBJECT_0 || ReadConsoleInputW(input, &record, 1, &count) == FALSE ||
        count != 1) {
        return ConsoleWait::gone;
    }
    event = event_of(record);
    return ConsoleWait::event;
}

long long milliseconds_now(void* /*context*/)
{
    return static_cast<long long>(GetTickCount64());
}

// The next fresh key press on `input`: keys held since `held` was noted are
// no key press until released, and a key followed at once by another is 0.
int read_fresh_key_from(HANDLE& input, HeldKeys& held)
{
    const ConsoleEventSource source = {&input, next_record, milliseconds_now};
    return read_fresh_key(source, held);
}

// Input is dropped until the console has been quiet for a moment: before
// the prompt, what was typed ahead of it (and, under Wine, what the
// terminal still holds); after the answer, what came with it (the rest of a
// paste, auto-repeat, the other half of a surrogate pair), so that none of
// it reaches the shell.
void drop_until_quiet(HANDLE input)
{
    const ULONGLONG bound = GetTickCount64() + static_cast<ULONGLONG>(DRAIN_BOUND_MS);
    while (GetTickCount64() < bound &&
           WaitForSingleObject(input, static_cast<DWORD>(QUIET_MS)) == WAIT_OBJECT_0) {
        FlushConsoleInputBuffer(input);
    }
    FlushConsoleInputBuffer(input);
}

// ---- The turn ---------------------------------------------------------------

// One dialogue per console: copies of the tool on one console (`start /b`)
// take turns through a mutex named after the console's window, so that
// one key answers one prompt. The wait ends when the copy holding the turn
// ends, however it ends (the mutex is then abandoned, and owned).
bool take_turn()
{
    constexpr wchar_t PREFIX[] = L"Local\\VolumeSalvager-console-";
    constexpr std::size_t PREFIX_LENGTH = sizeof PREFIX / sizeof PREFIX[0] - 1;
    wchar_t name[PREFIX_LENGTH + 2 * sizeof(ULONG_PTR) + 1];
    std::wmemcpy(name, PREFIX, PREFIX_LENGTH);
    auto window = reinterpret_cast<ULONG_PTR>(GetConsoleWindow());
    for (std::size_t digit = 2 * sizeof(ULONG_PTR); digit > 0; --digit, window >>= 4) {
        name[PREFIX_LENGTH + digit - 1] = L"0123456789abcdef"[window & 0xfu];
    }
    name[PREFIX_LENGTH + 2 * sizeof(ULONG_PTR)] = L'\0';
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

// Ctrl+Break, a closed window, log-off or shut-down while waiting: the
// console goes back to its previous mode before the process is ended.
BOOL WINAPI restore_console_mode(DWORD /*event*/)
{
    SetConsoleMode(console.input, console.saved_mode);
    return FALSE;  // let the default handling end the process
}
}  // namespace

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
    drop_until_quiet(console.input);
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
    drop_until_quiet(console.input);
    release_console();
    return key;
}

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
    FlushConsoleInputBuffer(input);
    (void)read_fresh_key_from(input, held);
    close_raw_input(input, mode);
    (void)show_on_console("\n");
}
