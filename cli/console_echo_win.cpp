// The dialogue's text on the console window.
#include "cli/console_echo.h"

#include <cstring>

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

bool show_on_console(const char* text)
{
    return show_on_console(text, std::strlen(text));
}

bool show_on_console(const char* bytes, std::size_t length)
{
    const HANDLE console =
        CreateFileA("CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                    nullptr, OPEN_EXISTING, 0, nullptr);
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

bool standard_output_is_console()
{
    DWORD mode = 0;
    return GetConsoleMode(GetStdHandle(STD_OUTPUT_HANDLE), &mode) != FALSE;
}
