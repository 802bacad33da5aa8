#include "cli/windows/screen_buffer.h"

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
}  // namespace

// Handles to one buffer cannot be compared, so a property each buffer has
// of its own, the cursor's size, is changed on `output` for a moment and
// looked for on the active buffer. Any doubt counts as another buffer: the
// prompt is then shown on both rather than on none the user sees.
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
