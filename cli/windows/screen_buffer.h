// Windows: the console's screen buffer on display.
#pragma once

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

// The active screen buffer (CONOUT$), the one the user sees, whatever
// standard output is; INVALID_HANDLE_VALUE when there is no console. The
// caller closes it.
HANDLE open_active_screen_buffer();

// Whether `output` is a console screen buffer at all, even one opened for
// writing only.
bool is_console_output(HANDLE output);

// Whether `output`, a console screen buffer, is the one on display
// (screen_buffer_probe.h decides).
bool is_active_screen_buffer(HANDLE output);
