// Windows: the turn among copies of the tool on one console, and the mode
// the console is given back in. Copies take turns through a mutex named
// after the console's window, so that one key answers one prompt. Pure:
// the console file (cli/windows/console.cpp) takes and gives back the
// mutex and the mode.
#pragma once

#include <cstddef>

constexpr wchar_t CONSOLE_TURN_PREFIX[] = L"Local\\VolumeSalvager-console-";
// The window handle's low 32 bits as eight hexadecimal digits. A window
// handle's value fits in 32 bits for 32- and 64-bit programs alike, so a
// 32-bit and a 64-bit copy on one console (WoW64) name the same turn.
constexpr std::size_t CONSOLE_TURN_DIGITS = 8;
constexpr std::size_t CONSOLE_TURN_NAME_SIZE =
    sizeof CONSOLE_TURN_PREFIX / sizeof CONSOLE_TURN_PREFIX[0] + CONSOLE_TURN_DIGITS;

// The turn's name for the console whose window handle is `window`, ending
// in a NUL.
void console_turn_name(unsigned long long window, wchar_t (&name)[CONSOLE_TURN_NAME_SIZE]);

// The console input mode bits the dialogue turns off while it waits.
constexpr unsigned long CONSOLE_PROCESSED_INPUT = 0x0001;  // ENABLE_PROCESSED_INPUT
constexpr unsigned long CONSOLE_LINE_INPUT = 0x0002;       // ENABLE_LINE_INPUT
constexpr unsigned long CONSOLE_ECHO_INPUT = 0x0004;       // ENABLE_ECHO_INPUT
constexpr unsigned long CONSOLE_COOKED_INPUT =
    CONSOLE_PROCESSED_INPUT | CONSOLE_LINE_INPUT | CONSOLE_ECHO_INPUT;

// The mode to give the console back, from the mode found as the dialogue
// began. A copy killed at its prompt leaves the console in its raw mode
// (nothing can prevent that), and the next copy finds it: when the turn was
// abandoned, or the mode found has neither line input nor echo, the console
// gets line input, echo and Ctrl+C processing back, with its other bits as
// found. Any other mode is given back as it was.
unsigned long console_mode_to_give_back(unsigned long found, bool turn_abandoned);
