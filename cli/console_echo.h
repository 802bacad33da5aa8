// The dialogue on the console itself. One implementation per platform:
// console_echo_posix.cpp, console_echo_win.cpp.
#pragma once

#include <cstddef>

// Shows `text` on the console (the controlling terminal) when standard
// output goes somewhere else, a file or a pipe, so that the user never
// waits at a blank screen. Does nothing when standard output is the console
// or there is no console; standard output itself is never written here.
void echo_on_console(const char* text);

// Shows `text` on the console whatever standard output is. False when it
// could not be shown: there is no console, or writing to it failed.
bool show_on_console(const char* text);
bool show_on_console(const char* bytes, std::size_t length);
