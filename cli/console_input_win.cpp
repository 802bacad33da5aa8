/*
 * Opens the console's own input device in raw mode and gives its saved mode back on close;
 * converts input records to the plain fields console_key.h decides on, and notes which keys are
 * down by virtual-key code. Close only a handle that open returned, with the mode it saved.
 */
#include "cli/console_input_win.h"

HANDLE open_raw_console_input(DWORD& saved_mode)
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
        // On failure the handle is closed here, so the caller has nothing to close.
        CloseHandle(input);
        return INVALID_HANDLE_VALUE;
    }
    return input;
}

void close_raw_console_input(HANDLE input, DWORD saved_mode)
{
    SetConsoleMode(input, saved_mode);
    CloseHandle(input);
}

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
    }
    return event;
}

void note_held_keys(HeldKeys& held)
{
    for (int key = 0; key < 256; ++key) {
        // The high bit of GetAsyncKeyState is set while the key is down now.
        held.down[key] = (GetAsyncKeyState(key) & 0x8000) != 0;
    }
}
