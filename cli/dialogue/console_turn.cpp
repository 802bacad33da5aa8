/*
 * Builds the name of the mutex copies share on one console, and picks the input mode to give back.
 */
#include "cli/dialogue/console_turn.h"

void console_turn_name(unsigned long long window, wchar_t (&name)[CONSOLE_TURN_NAME_SIZE])
{
    constexpr std::size_t PREFIX_LENGTH =
        sizeof CONSOLE_TURN_PREFIX / sizeof CONSOLE_TURN_PREFIX[0] - 1;
    for (std::size_t at = 0; at < PREFIX_LENGTH; ++at) {
        name[at] = CONSOLE_TURN_PREFIX[at];
    }
    window &= 0xffffffffULL;
    // Digits are written from the last place back, four bits each: a window of 0x1a2b gives
    // 00001a2b.
    for (std::size_t digit = CONSOLE_TURN_DIGITS; digit > 0; --digit, window >>= 4) {
        name[PREFIX_LENGTH + digit - 1] = L"0123456789abcdef"[window & 0xfu];
    }
    name[PREFIX_LENGTH + CONSOLE_TURN_DIGITS] = L'\0';
}

unsigned long console_mode_to_give_back(unsigned long found, bool turn_abandoned)
{
    // A mode of 0x0000 counts as raw and comes back as 0x0007.
    const bool raw = (found & (CONSOLE_LINE_INPUT | CONSOLE_ECHO_INPUT)) == 0;
    return turn_abandoned || raw ? found | CONSOLE_COOKED_INPUT : found;
}
