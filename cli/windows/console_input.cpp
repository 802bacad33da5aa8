#include "cli/windows/console_input.h"

#include "cli/dialogue/console_turn.h"
#include "cli/windows/screen_buffer.h"
#include "trailer/windows_calls_win.h"

namespace {
// What the operations hold between calls. The Ctrl handler's thread
// reaches `input` only under `lock`, through the dialogue.
struct WindowsConsole {
    CRITICAL_SECTION lock;
    PHANDLER_ROUTINE on_ctrl_event = nullptr;
    HANDLE input = INVALID_HANDLE_VALUE;          // CONIN$
    HANDLE turn = nullptr;                        // the console's dialogue mutex
    HANDLE prompt_screen = INVALID_HANDLE_VALUE;  // the buffer the prompt was shown on
};
WindowsConsole windows_console;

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
    const bool known = windows_calls().GetCurrentConsoleFont(output, FALSE, &font) != FALSE;
    windows_calls().CloseHandle(output);
    return !known || font.dwFontSize.X != 0;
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

// One record from `input` within the timeout. A wait woken by a record
// that another process read first finds nothing queued: quiet, rather than
// a read that would wait for (and take) the next key typed anywhere.
ConsoleWait record_from(HANDLE input, int timeout_ms, ConsoleKeyEvent& event)
{
    const DWORD wait = timeout_ms < 0 ? INFINITE : static_cast<DWORD>(timeout_ms);
    const DWORD waited = windows_calls().WaitForSingleObject(input, wait);
    if (waited == WAIT_TIMEOUT) {
        return ConsoleWait::quiet;
    }
    DWORD queued = 0;
    if (waited != WAIT_OBJECT_0 ||
        windows_calls().GetNumberOfConsoleInputEvents(input, &queued) == FALSE) {
        return ConsoleWait::gone;
    }
    if (queued == 0) {
        return ConsoleWait::quiet;
    }
    INPUT_RECORD record;
    DWORD count = 0;
    if (windows_calls().ReadConsoleInputW(input, &record, 1, &count) == FALSE || count != 1) {
        return ConsoleWait::gone;
    }
    event = event_of(record);
    return ConsoleWait::event;
}

ConsoleWait next_record_of(void* context, int timeout_ms, ConsoleKeyEvent& event)
{
    return record_from(*static_cast<HANDLE*>(context), timeout_ms, event);
}

long long milliseconds_now(void* /*context*/)
{
    return static_cast<long long>(windows_calls().GetTickCount64());
}

// The processes on the console besides this one.
ConsoleCompany company_now()
{
    DWORD ids[64];
    const DWORD count = windows_calls().GetConsoleProcessList(ids, 64);
    const DWORD self = windows_calls().GetCurrentProcessId();
    ConsoleCompany company;
    if (count == 0) {
        return company;  // not known: as if alone
    }
    company.count = static_cast<int>(count) - 1;
    if (count > 64) {
        return company;  // too many to list: the count alone says they are there
    }
    int kept = 0;
    for (DWORD at = 0; at < count && kept < CONSOLE_COMPANY_KEPT; ++at) {
        if (ids[at] != self) {
            company.ids[kept++] = ids[at];
        }
    }
    return company;
}

// ---- The operations -----------------------------------------------------

ConsoleLook look(void* /*context*/)
{
    ConsoleLook seen;
    seen.window = observe_console_window();
    seen.company = company_now();
    if (windows_console.prompt_screen != INVALID_HANDLE_VALUE) {
        seen.prompt_on_display = is_active_screen_buffer(windows_console.prompt_screen);
    }
    return seen;
}

void watch_ctrl_events(void* /*context*/, bool watch)
{
    windows_calls().SetConsoleCtrlHandler(windows_console.on_ctrl_event, watch ? TRUE : FALSE);
}

void hold_ctrl_events(void* /*context*/)
{
    windows_calls().EnterCriticalSection(&windows_console.lock);
}

void let_ctrl_events_in(void* /*context*/)
{
    windows_calls().LeaveCriticalSection(&windows_console.lock);
}

bool open_input(void* /*context*/)
{
    windows_console.input = windows_calls().CreateFileW(L"CONIN$", GENERIC_READ | GENERIC_WRITE,
                                                        FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                                        OPEN_EXISTING, 0, nullptr);
    return windows_console.input != INVALID_HANDLE_VALUE;
}

void close_input(void* /*context*/)
{
    windows_calls().CloseHandle(windows_console.input);
    windows_console.input = INVALID_HANDLE_VALUE;
    if (windows_console.prompt_screen != INVALID_HANDLE_VALUE) {
        windows_calls().CloseHandle(windows_console.prompt_screen);
        windows_console.prompt_screen = INVALID_HANDLE_VALUE;
    }
}

bool read_mode(void* /*context*/, unsigned long& mode)
{
    DWORD found = 0;
    if (windows_calls().GetConsoleMode(windows_console.input, &found) == FALSE) {
        return false;
    }
    mode = found;
    return true;
}

bool set_mode(void* /*context*/, unsigned long mode)
{
    return windows_calls().SetConsoleMode(windows_console.input, static_cast<DWORD>(mode)) != FALSE;
}

// One dialogue per console: copies of the tool on one console (`start /b`)
// take turns through a mutex named after the console's window. The turn
// comes when the copy holding it gives it back or ends, however it ends
// (the mutex is then abandoned, and owned).
TurnWait take_turn(void* /*context*/, int timeout_ms)
{
    if (windows_console.turn == nullptr) {
        wchar_t name[CONSOLE_TURN_NAME_SIZE];
        console_turn_name(reinterpret_cast<ULONG_PTR>(windows_calls().GetConsoleWindow()), name);
        windows_console.turn = windows_calls().CreateMutexW(nullptr, FALSE, name);
        if (windows_console.turn == nullptr) {
            return TurnWait::failed;
        }
    }
    switch (
        windows_calls().WaitForSingleObject(windows_console.turn, static_cast<DWORD>(timeout_ms))) {
    case WAIT_OBJECT_0:
        return TurnWait::held;
    case WAIT_ABANDONED:
        return TurnWait::abandoned;
    case WAIT_TIMEOUT:
        return TurnWait::busy;
    default:
        return TurnWait::failed;
    }
}

void give_turn_back(void* /*context*/)
{
    windows_calls().ReleaseMutex(windows_console.turn);
    windows_calls().CloseHandle(windows_console.turn);
    windows_console.turn = nullptr;
}

ConsoleWait next_record(void* /*context*/, int timeout_ms, ConsoleKeyEvent& event)
{
    return record_from(windows_console.input, timeout_ms, event);
}

// Whatever arrives within the timeout is dropped at once, all of it.
bool drop_arrivals(void* /*context*/, int timeout_ms)
{
    if (windows_calls().WaitForSingleObject(windows_console.input,
                                            static_cast<DWORD>(timeout_ms)) != WAIT_OBJECT_0) {
        return false;
    }
    windows_calls().FlushConsoleInputBuffer(windows_console.input);
    return true;
}

void drop_queued(void* /*context*/)
{
    windows_calls().FlushConsoleInputBuffer(windows_console.input);
}

void note_held_keys_of(void* /*context*/, HeldKeys& held)
{
    note_held_keys(held);
}

// The prompt goes on the buffer on display, which is kept open so that
// later looks can tell whether it is still the one shown.
bool show_prompt(void* /*context*/, const char* text, std::size_t length)
{
    if (windows_console.prompt_screen != INVALID_HANDLE_VALUE) {
        windows_calls().CloseHandle(windows_console.prompt_screen);
    }
    windows_console.prompt_screen = open_active_screen_buffer();
    if (windows_console.prompt_screen == INVALID_HANDLE_VALUE) {
        return false;
    }
    DWORD written = 0;
    return windows_calls().WriteConsoleA(windows_console.prompt_screen, text,
                                         static_cast<DWORD>(length), &written, nullptr) != FALSE &&
           written == length;
}

void pause(void* /*context*/, int ms)
{
    windows_calls().Sleep(static_cast<DWORD>(ms));
}
}  // namespace

ConsoleOps windows_console_ops(PHANDLER_ROUTINE on_ctrl_event)
{
    windows_calls().InitializeCriticalSection(&windows_console.lock);
    windows_console.on_ctrl_event = on_ctrl_event;
    return {nullptr,        look,        watch_ctrl_events, hold_ctrl_events, let_ctrl_events_in,
            open_input,     close_input, read_mode,         set_mode,         take_turn,
            give_turn_back, next_record, drop_arrivals,     drop_queued,      note_held_keys_of,
            show_prompt,    pause,       milliseconds_now};
}

ConsoleWindowView observe_console_window()
{
    ConsoleWindowView view;
    const HWND window = windows_calls().GetConsoleWindow();
    if (window == nullptr) {
        return view;
    }
    char class_name[64] = "";
    if (windows_calls().GetClassNameA(window, class_name, sizeof class_name) == 0) {
        class_name[0] = '\0';
    }
    view.kind = console_window_kind(class_name);
    view.visible = windows_calls().IsWindowVisible(window) != FALSE;
    view.draws_text = console_draws_text();
    DWORD processes[2];
    view.alone = windows_calls().GetConsoleProcessList(processes, 2) == 1;
    DWORD mode = 0;
    view.input_is_console = windows_calls().GetConsoleMode(
                                windows_calls().GetStdHandle(STD_INPUT_HANDLE), &mode) != FALSE;
    return view;
}

HANDLE open_raw_input(DWORD& mode_to_give_back)
{
    const HANDLE input = windows_calls().CreateFileW(L"CONIN$", GENERIC_READ | GENERIC_WRITE,
                                                     FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                                     OPEN_EXISTING, 0, nullptr);
    if (input == INVALID_HANDLE_VALUE) {
        return INVALID_HANDLE_VALUE;
    }
    DWORD found = 0;
    if (windows_calls().GetConsoleMode(input, &found) == FALSE ||
        windows_calls().SetConsoleMode(input, found & ~static_cast<DWORD>(CONSOLE_COOKED_INPUT)) ==
            FALSE) {
        windows_calls().CloseHandle(input);
        return INVALID_HANDLE_VALUE;
    }
    mode_to_give_back = static_cast<DWORD>(console_mode_to_give_back(found, false));
    return input;
}

void close_raw_input(HANDLE input, DWORD mode_to_give_back)
{
    windows_calls().SetConsoleMode(input, mode_to_give_back);
    windows_calls().CloseHandle(input);
}

void note_held_keys(HeldKeys& held)
{
    for (int key = 0; key < 256; ++key) {
        held.down[key] = (windows_calls().GetAsyncKeyState(key) & 0x8000) != 0;
    }
}

int read_fresh_key_from(HANDLE& input, HeldKeys& held)
{
    const ConsoleEventSource source = {&input, next_record_of, milliseconds_now};
    return read_fresh_key(source, held);
}
