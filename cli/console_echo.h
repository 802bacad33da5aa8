// The dialogue on the console itself. One implementation per platform:
// console_echo_posix.cpp, console_echo_win.cpp.
#pragma once

#include <cstddef>

// Shows `text` on the console (the controlling terminal) whatever standard
// output is; standard output itself is never written here. False when it
// could not be shown: there is no console, or writing to it failed.
bool show_on_console(const char* text);
bool show_on_console(const char* bytes, std::size_t length);

// True when standard output is the console, which then shows what is
// printed there.
bool standard_output_is_console();
