// Windows: the turn among copies of the tool on one console. Copies take
// turns through a mutex named after the console's window, so that one key
// answers one prompt. Pure: the console file (cli/windows/console.cpp)
// takes and gives back the mutex.
#pragma once

#include <cstddef>

constexpr wchar_t CONSOLE_TURN_PREFIX[] = L"Local\\VolumeSalvager-console-";
// The window's handle as hexadecimal digits, as many as the handle has.
constexpr std::size_t CONSOLE_TURN_DIGITS = 2 * sizeof(void*);
constexpr std::size_t CONSOLE_TURN_NAME_SIZE =
    sizeof CONSOLE_TURN_PREFIX / sizeof CONSOLE_TURN_PREFIX[0] + CONSOLE_TURN_DIGITS;

// The turn's name for the console whose window handle is `window`, ending
// in a NUL.
void console_turn_name(unsigned long long window, wchar_t (&name)[CONSOLE_TURN_NAME_SIZE]);
