// The dialogue's text on the console: its active screen buffer, the one
// the user sees (CONOUT$).
#include "cli/console_echo.h"

#include <cstring>

#include "cli/screen_buffer_win.h"

HANDLE open_active_screen_buffer()
{
    return CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                       nullptr, OPEN_EXISTING, 0, nullptr);
}

namespace {
DWORD cursor_size(HANDLE buffer)
{
    CONSOLE_CURSOR_INFO cursor = {};
    return GetConsoleCursorInfo(buffer, &cursor) != FALSE ? cursor.dwSize : 0;
}

// Whether `output`, a console screen buffer, is the active one. Handles to
// one buffer cannot be compared, so a property each buffer has of its own,
// the cursor's size, is changed on `output` for a moment and looked for on
// the active buffer. Any doubt counts as another buffer: the prompt is then
// shown on both rather than on none the user sees.
bool is_active_screen_buffer(HANDLE output)
{
    const HANDLE active = open_active_screen_buffer();
    if (active == INVALID_HANDLE_VALUE) {
        return false;
    }
    CONSOLE_CURSOR_INFO own = {};
    bool same = GetConsoleCursorInfo(output, &own) != FALSE && cursor_size(active) == own.dwSize;
    if (same) {
        CONSOLE_CURSOR_INFO marked = own;
        marked.dwSize = own.dwSize < 100 ? own.dwSize + 1 : own.dwSize - 1;  // 1 to 100
        same =
            SetConsoleCursorInfo(output, &marked) != FALSE && cursor_size(active) == marked.dwSize;
        SetConsoleCursorInfo(output, &own);
    }
    CloseHandle(active);
    return same;
}
}  // namespace

bool show_on_console(const char* text)
{
    return show_on_console(text, std::strlen(text));
}

bool show_on_console(const char* bytes, std::size_t length)
{
    const HANDLE console = open_active_screen_buffer();
    if (console == INVALID_HANDLE_VALUE) {
        return false;  // no console: nobody to show it to
    }
    DWORD written = 0;
    const bool shown =
        WriteConsoleA(console, bytes, static_cast<DWORD>(length), &written, nullptr) != FALSE &&
        written == length;
    CloseHandle(console);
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
