/*
 * Judges from the console's window and its process list whether anyone can type an answer.
 */
#include "cli/console_window_win.h"

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

namespace {
bool alone_on_console()
{
    DWORD processes[2];
    // Two slots suffice: a count of 1 means only this process.
    return GetConsoleProcessList(processes, 2) == 1;
}
}  // namespace

bool someone_can_type()
{
    const HWND window = GetConsoleWindow();
    return window != nullptr && (IsWindowVisible(window) != FALSE || !alone_on_console());
}

bool alone_in_visible_window()
{
    const HWND window = GetConsoleWindow();
    return window != nullptr && IsWindowVisible(window) != FALSE && alone_on_console();
}
