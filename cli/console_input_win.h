// Windows: the console's own input device (CONIN$), read in raw mode, as
// the confirmation key and the closing wait both read it.
#pragma once

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include "cli/console_key.h"

// Opens the console itself, not standard input (a redirected standard
// input cannot answer), and turns off line input, echo and Ctrl+C
// processing. `saved_mode` receives the mode to give back.
// INVALID_HANDLE_VALUE when there is no console or it refuses raw mode.
HANDLE open_raw_console_input(DWORD& saved_mode);

// Gives the console its mode back and closes the device.
void close_raw_console_input(HANDLE input, DWORD saved_mode);

// The fields of a console input record that the decisions in
// console_key.h look at. The character comes as Unicode, never converted
// to a code page, where a look-alike such as Ý or Ｙ could become Y.
ConsoleKeyEvent event_of(const INPUT_RECORD& record);

// The keys held down now, as the keyboard reports them.
void note_held_keys(HeldKeys& held);
