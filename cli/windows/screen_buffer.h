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

// Whether `output`, a console screen buffer, is the one on display. Any
// doubt counts as another buffer.
bool is_active_screen_buffer(HANDLE output);
