/*
 * Opens the screen buffer on display through CONOUT$, tells any console screen buffer from other
 * handles, and decides whether a given buffer is the one shown. For that last question,
 * is_active_screen_buffer packs both handles into a Buffers record and hands output_is_on_display
 * three cursor callbacks, which read and write cursor info through that shared record.
 */
#include "cli/windows/screen_buffer.h"

#include "cli/dialogue/screen_buffer_probe.h"
#include "trailer/windows_calls_win.h"

HANDLE open_active_screen_buffer()
{
    return windows_calls().CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE,
                                       FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                       0, nullptr);
}

// GetConsoleMode needs read access; writing nothing succeeds on any
// console screen buffer and on nothing else.
bool is_console_output(HANDLE output)
{
    DWORD mode = 0;
    DWORD written = 0;
    return windows_calls().GetConsoleMode(output, &mode) != FALSE ||
           windows_calls().WriteConsoleW(output, L"", 0, &written, nullptr) != FALSE;
}

namespace {
struct Buffers {
    HANDLE output;
    HANDLE display;
    BOOL output_visible;  // the cursor's visibility, kept as it is
};

bool read_output_cursor(void* context, unsigned long& size)
{
    Buffers& buffers = *static_cast<Buffers*>(context);
    CONSOLE_CURSOR_INFO cursor = {};
    if (windows_calls().GetConsoleCursorInfo(buffers.output, &cursor) == FALSE) {
        return false;
    }
    // Kept so that write_output_cursor can set a new size without changing whether the cursor
    // shows.
    buffers.output_visible = cursor.bVisible;
    size = cursor.dwSize;
    return true;
}

bool write_output_cursor(void* context, unsigned long size)
{
    const Buffers& buffers = *static_cast<Buffers*>(context);
    // Only the size comes from the caller; visibility is the value read_output_cursor stored, or
    // TRUE if it never ran.
    const CONSOLE_CURSOR_INFO cursor = {static_cast<DWORD>(size), buffers.output_visible};
    return windows_calls().SetConsoleCursorInfo(buffers.output, &cursor) != FALSE;
}

bool read_display_cursor(void* context, unsigned long& size)
{
    const Buffers& buffers = *static_cast<Buffers*>(context);
    CONSOLE_CURSOR_INFO cursor = {};
    if (windows_calls().GetConsoleCursorInfo(buffers.display, &cursor) == FALSE) {
        return false;
    }
    size = cursor.dwSize;
    return true;
}
}  // namespace

bool is_active_screen_buffer(HANDLE output)
{
    const HANDLE display = open_active_screen_buffer();
    if (display == INVALID_HANDLE_VALUE) {
        return false;
    }
    Buffers buffers = {output, display, TRUE};
    const bool on_display = output_is_on_display(
        {&buffers, read_output_cursor, write_output_cursor, read_display_cursor});
    // Closed here, since open_active_screen_buffer leaves closing to its caller.
    windows_calls().CloseHandle(display);
    return on_display;
}
