#include "cli/windows/console_input.h"

#include "cli/dialogue/console_turn.h"
#include "cli/dialogue/drain.h"
#include "cli/windows/screen_buffer.h"
#include "trailer/windows_calls_win.h"

namespace {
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

ConsoleWait next_record(void* context, int timeout_ms, ConsoleKeyEvent& event)
{
    const HANDLE input = *static_cast<HANDLE*>(context);
    const DWORD wait = timeout_ms < 0 ? INFINITE : static_cast<DWORD>(timeout_ms);
    const DWORD waited = windows_calls().WaitForSingleObject(input, wait);
    if (waited == WAIT_TIMEOUT) {
        return ConsoleWait::quiet;
    }
    INPUT_RECORD record;
    DWORD count = 0;
    if (waited != WAIT_OBJECT_0 ||
        windows_calls().ReadConsoleInputW(input, &record, 1, &count) == FALSE || count != 1) {
        return ConsoleWait::gone;
    }
    event = event_of(record);
    return ConsoleWait::event;
}

long long milliseconds_now(void* /*context*/)
{
    return static_cast<long long>(windows_calls().GetTickCount64());
}

// Whatever arrives within the timeout is flushed at once, all of it.
bool flush_arrivals(void* context, int timeout_ms)
{
    const HANDLE input = *static_cast<HANDLE*>(context);
    if (windows_calls().WaitForSingleObject(input, static_cast<DWORD>(timeout_ms)) !=
        WAIT_OBJECT_0) {
        return false;
    }
    windows_calls().FlushConsoleInputBuffer(input);
    return true;
}
}  // namespace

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

HANDLE open_raw_input(DWORD& mode_to_give_back, bool turn_abandoned)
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
    mode_to_give_back = static_cast<DWORD>(console_mode_to_give_back(found, turn_abandoned));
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
    const ConsoleEventSource source = {&input, next_record, milliseconds_now};
    return read_fresh_key(source, held);
}

// Before the prompt: what was typed ahead of it (and, under Wine, what the
// terminal still holds); after the answer: what came with it (the rest of
// a paste, auto-repeat, the other half of a surrogate pair). What is still
// queued when the bound ends the wait goes too.
void drop_input_until_quiet(HANDLE input)
{
    drop_until_quiet({&input, flush_arrivals, milliseconds_now});
    windows_calls().FlushConsoleInputBuffer(input);
}
