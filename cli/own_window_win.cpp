#include "cli/own_window_win.h"

#include <cstdio>

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include "cli/console_echo.h"
#include "cli/console_key.h"
#include "cli/console_window_win.h"
#include "cli/messages.h"

namespace {
// A key pressed after the outcome was shown: keys already held then (the
// auto-repeat of a Y still held down) and keys queued before are not one.
void wait_for_fresh_key(HANDLE input)
{
    bool held[256] = {};
    for (int key = 0; key < 256; ++key) {
        held[key] = (GetAsyncKeyState(key) & 0x8000) != 0;
    }
    FlushConsoleInputBuffer(input);
    for (;;) {
        INPUT_RECORD record;
        DWORD count = 0;
        if (ReadConsoleInputW(input, &record, 1, &count) == FALSE || count != 1) {
            return;
        }
        if (record.EventType != KEY_EVENT) {
            continue;
        }
        const KEY_EVENT_RECORD& key = record.Event.KeyEvent;
        const unsigned virtual_key = key.wVirtualKeyCode & 0xffu;
        if (key.bKeyDown == FALSE) {
            held[virtual_key] = false;
        } else if (!held[virtual_key] && !is_no_answer_key(virtual_key)) {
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
    const HANDLE input =
        CreateFileW(L"CONIN$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                    nullptr, OPEN_EXISTING, 0, nullptr);
    if (input == INVALID_HANDLE_VALUE) {
        return;
    }
    DWORD mode = 0;
    if (GetConsoleMode(input, &mode) != FALSE &&
        SetConsoleMode(input, mode & ~static_cast<DWORD>(ENABLE_LINE_INPUT | ENABLE_ECHO_INPUT |
                                                         ENABLE_PROCESSED_INPUT)) != FALSE) {
        wait_for_fresh_key(input);
        SetConsoleMode(input, mode);
    }
    CloseHandle(input);
    (void)show_on_console("\n");
}
