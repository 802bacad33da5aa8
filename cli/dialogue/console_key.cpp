#include "cli/dialogue/console_key.h"

namespace {
// Virtual-key codes and flags of the Windows console, as documented.
constexpr unsigned VK_SHIFT = 0x10;
constexpr unsigned VK_CONTROL = 0x11;
constexpr unsigned VK_MENU = 0x12;  // Alt
constexpr unsigned VK_CAPITAL = 0x14;
constexpr unsigned VK_LWIN = 0x5b;
constexpr unsigned VK_RWIN = 0x5c;
constexpr unsigned VK_APPS = 0x5d;  // the Menu key
constexpr unsigned VK_NUMLOCK = 0x90;
constexpr unsigned VK_SCROLL = 0x91;
constexpr unsigned VK_LSHIFT = 0xa0;  // VK_LSHIFT to VK_RMENU: 0xa0 to 0xa5
constexpr unsigned VK_RMENU = 0xa5;
constexpr unsigned long ENHANCED_KEY = 0x0100;
}  // namespace

bool is_no_answer_key(unsigned virtual_key)
{
    switch (virtual_key) {
    case VK_SHIFT:
    case VK_CONTROL:
    case VK_MENU:
    case VK_CAPITAL:
    case VK_LWIN:
    case VK_RWIN:
    case VK_APPS:
    case VK_NUMLOCK:
    case VK_SCROLL:
        return true;
    default:
        return virtual_key >= VK_LSHIFT && virtual_key <= VK_RMENU;
    }
}

int console_key_answer(const ConsoleKeyEvent& event)
{
    if (!event.is_key || !event.down || is_no_answer_key(event.virtual_key)) {
        return NO_ANSWER;
    }
    // Arrow and editing keys carry the enhanced flag; some of them also
    // report a character, which does not count. A record stands for one
    // press only with a repeat count of 1: above that it is the key pressed
    // more than once (auto-repeat a busy console coalesced, or a record
    // another program wrote), which is not a lone key.
    if ((event.control_state & ENHANCED_KEY) != 0 || event.repeat_count != 1) {
        return 0;
    }
    const unsigned unit = event.unit & 0xffffu;
    if (unit >= 0xd800 && unit <= 0xdfff) {
        return 0;  // half of a character outside the Basic Multilingual Plane
    }
    return static_cast<int>(unit);
}

int fresh_key_answer(HeldKeys& held, const ConsoleKeyEvent& event)
{
    if (!event.is_key) {
        return NO_ANSWER;
    }
    bool& was_held = held.down[event.virtual_key & 0xffu];
    if (!event.down) {
        was_held = false;
        return NO_ANSWER;
    }
    return was_held ? NO_ANSWER : console_key_answer(event);
}

int read_fresh_key(const ConsoleEventSource& source, HeldKeys& held)
{
    ConsoleKeyEvent event;
    int key = NO_ANSWER;
    while (key == NO_ANSWER) {
        if (source.next(source.context, -1, event) != ConsoleWait::event) {
            return -1;
        }
        key = fresh_key_answer(held, event);
    }
    const long long gap_ends = source.now_ms(source.context) + KEY_SEQUENCE_GAP_MS;
    for (;;) {
        const long long left = gap_ends - source.now_ms(source.context);
        if (left <= 0) {
            return key;
        }
        const ConsoleWait got = source.next(source.context, static_cast<int>(left), event);
        if (got == ConsoleWait::gone) {
            return -1;  // a key cut short by a console that went is no answer
        }
        if (got == ConsoleWait::quiet) {
            return key;
        }
        if (fresh_key_answer(held, event) != NO_ANSWER) {
            return 0;  // not typed alone
        }
    }
}
