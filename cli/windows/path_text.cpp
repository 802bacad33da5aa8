// The path in the open-failure line on Windows. The argument is 8-bit text
// converted from the UTF-16 command line (trailer/utf16_text.h). A console
// shows it through the wide API, whatever its code page, with its control
// characters and stray units escaped (path_display.h), so that a name
// cannot drive a terminal or a console with virtual-terminal processing; a
// file or a pipe gets it as typed, in UTF-8.
#include "cli/path_text.h"

#include <cstdio>
#include <cstring>

#include "cli/dialogue/path_display.h"
#include "cli/windows/screen_buffer.h"
#include "trailer/utf16_text.h"
#include "trailer/windows_calls_win.h"

namespace {
// A path holds at most 32,767 UTF-16 units, each at most three bytes; a
// piece of its display that passes unchanged is part of it.
constexpr std::size_t PATH_UNITS = 32768;
char piece_text[3 * PATH_UNITS + 1];
wchar_t piece_wide[PATH_UNITS];

// One piece of the display, written to the console `context` points at.
void write_to_console(const char* bytes, std::size_t length, void* context)
{
    const HANDLE console = *static_cast<HANDLE*>(context);
    if (length >= sizeof piece_text) {
        return;
    }
    std::memcpy(piece_text, bytes, length);
    piece_text[length] = '\0';
    std::size_t units = 0;
    if (utf8_to_utf16(piece_text, piece_wide, PATH_UNITS, units)) {
        DWORD written = 0;
        (void)windows_calls().WriteConsoleW(console, piece_wide, static_cast<DWORD>(units),
                                            &written, nullptr);
    }
}
}  // namespace

void print_path(std::FILE* stream, const char* path)
{
    HANDLE output =
        windows_calls().GetStdHandle(stream == stderr ? STD_ERROR_HANDLE : STD_OUTPUT_HANDLE);
    DWORD mode = 0;
    if (windows_calls().GetConsoleMode(output, &mode) != FALSE) {
        (void)std::fflush(stream);  // what stdio holds comes first
        display_for_terminal(path, write_to_console, &output);
        return;
    }
    (void)std::fputs(path, stream);
}

void show_path_on_console(const char* path)
{
    HANDLE console = open_active_screen_buffer();
    if (console == INVALID_HANDLE_VALUE) {
        return;  // no console: nobody to show it to
    }
    display_for_terminal(path, write_to_console, &console);
    windows_calls().CloseHandle(console);
}

// Characters as the user typed them: a name of two Cyrillic letters is 2,
// not the 4 bytes of its UTF-8, and an escape counts once.
std::size_t path_length(const char* path)
{
    return code_points(path);
}
