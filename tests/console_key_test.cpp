// What a Windows console input record means as an answer: only the
// character Y itself is 89.
#include <gtest/gtest.h>

#include "cli/dialogue/console_key.h"
#include "scripted_sources.h"

namespace {

ConsoleKeyEvent press(unsigned virtual_key, unsigned unit, unsigned long state = 0)
{
    ConsoleKeyEvent event;
    event.is_key = true;
    event.down = true;
    event.virtual_key = virtual_key;
    event.unit = unit;
    event.control_state = state;
    return event;
}

// Y in one key-down record that stands for `count` presses.
ConsoleKeyEvent y_repeated(unsigned count)
{
    ConsoleKeyEvent event = press('Y', 'Y');
    event.repeat_count = count;
    return event;
}

TEST(ConsoleKey, AnswersByRecord)
{
    constexpr unsigned long SHIFT_PRESSED = 0x0010;
    constexpr unsigned long CAPSLOCK_ON = 0x0080;
    constexpr unsigned long ENHANCED_KEY = 0x0100;
    ConsoleKeyEvent released = press('Y', 'Y');
    released.down = false;
    ConsoleKeyEvent mouse;
    const struct {
        const char* name;
        ConsoleKeyEvent event;
        int answer;
    } cases[] = {
        {"Shift+y", press('Y', 'Y', SHIFT_PRESSED), 'Y'},
        {"Caps Lock, y", press('Y', 'Y', CAPSLOCK_ON), 'Y'},
        {"y", press('Y', 'y'), 'y'},
        {"Y with Ctrl+C's unit", press('C', 3), 3},
        {"Y released", released, NO_ANSWER},
        {"mouse event", mouse, NO_ANSWER},
        {"Y acute", press(0xde, 0x00dd), 0x00dd},
        {"Y diaeresis", press('Y', 0x0178), 0x0178},
        {"Y circumflex", press('Y', 0x0176), 0x0176},
        {"fullwidth Y", press(0xe5, 0xff39), 0xff39},
        {"high surrogate", press(0xe7, 0xd83d), 0},
        {"low surrogate", press(0xe7, 0xde00), 0},
        {"arrow up, enhanced", press(0x26, 0, ENHANCED_KEY), 0},
        {"enhanced key with a character", press('Y', 'Y', ENHANCED_KEY), 0},
        {"F5", press(0x74, 0), 0},
        {"Y with a repeat count of 0", y_repeated(0), 0},
        {"Y with a repeat count of 1", y_repeated(1), 'Y'},
        {"Y with a repeat count of 2", y_repeated(2), 0},
        {"Y with a repeat count of 3", y_repeated(3), 0},
        {"Y with the largest repeat count", y_repeated(0xffff), 0},
        {"Shift", press(0x10, 0), NO_ANSWER},
        {"Ctrl", press(0x11, 0), NO_ANSWER},
        {"Alt", press(0x12, 0), NO_ANSWER},
        {"Caps Lock", press(0x14, 0), NO_ANSWER},
        {"left Windows key", press(0x5b, 0), NO_ANSWER},
        {"right Windows key", press(0x5c, 0), NO_ANSWER},
        {"Menu key", press(0x5d, 0), NO_ANSWER},
        {"Num Lock", press(0x90, 0), NO_ANSWER},
        {"Scroll Lock", press(0x91, 0), NO_ANSWER},
        {"left Shift", press(0xa0, 0), NO_ANSWER},
        {"right Alt", press(0xa5, 0), NO_ANSWER},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(console_key_answer(c.event), c.answer) << c.name;
    }
}

// A key held down since the wait began repeats key-down records: none of
// them answers until the key has been released and pressed again. Other
// keys answer as usual meanwhile.
TEST(ConsoleKey, KeyHeldSinceTheWaitBeganIsNoAnswerUntilPressedAgain)
{
    constexpr unsigned long SHIFT_PRESSED = 0x0010;
    ConsoleKeyEvent y_released = press('Y', 'Y');
    y_released.down = false;
    ConsoleKeyEvent shift_released = press(0x10, 0);
    shift_released.down = false;
    ConsoleKeyEvent mouse;

    HeldKeys held;
    held.down['Y'] = true;
    held.down[0x10] = true;
    const struct {
        const char* name;
        ConsoleKeyEvent event;
        int answer;
    } steps[] = {
        {"auto-repeat of the held Shift+Y", press('Y', 'Y', SHIFT_PRESSED), NO_ANSWER},
        {"again", press('Y', 'Y', SHIFT_PRESSED), NO_ANSWER},
        {"mouse event", mouse, NO_ANSWER},
        {"Y released", y_released, NO_ANSWER},
        {"Y pressed again, Shift still held", press('Y', 'Y', SHIFT_PRESSED), 'Y'},
    };
    for (const auto& step : steps) {
        EXPECT_EQ(fresh_key_answer(held, step.event), step.answer) << step.name;
    }

    HeldKeys only_y;
    only_y.down['Y'] = true;
    EXPECT_EQ(fresh_key_answer(only_y, press('N', 'n')), 'n') << "another key answers";
    EXPECT_EQ(fresh_key_answer(only_y, shift_released), NO_ANSWER);
    EXPECT_TRUE(only_y.down['Y']) << "releasing another key leaves Y held";

    HeldKeys none;
    EXPECT_EQ(fresh_key_answer(none, press('Y', 'Y')), 'Y');
}

ConsoleKeyEvent release(unsigned virtual_key, unsigned unit)
{
    ConsoleKeyEvent event = press(virtual_key, unit);
    event.down = false;
    return event;
}

// Only a Y typed alone answers: whatever else answers within the gap (the
// rest of a paste, a combining mark from an input method, another key)
// makes it 0. Releases and modifiers in the gap, and keys after it, do not.
TEST(ConsoleKey, OnlyALoneKeyPressAnswers)
{
    constexpr bool T = true;
    constexpr bool F = false;
    const ConsoleKeyEvent shift = press(0x10, 0);
    const ConsoleKeyEvent y = press('Y', 'Y');
    const ConsoleKeyEvent y_up = release('Y', 'Y');
    const ConsoleKeyEvent e = press('E', 'e');
    const ConsoleKeyEvent n = press('N', 'N');
    const ConsoleKeyEvent combining_acute = press(0, 0x0301);
    const ConsoleKeyEvent enter = press(0x0d, '\r');
    const ConsoleKeyEvent up = press(0x26, 0, 0x0100);
    const struct {
        const char* name;
        ConsoleKeyEvent events[4];
        bool came_in_time[4];
        unsigned count;
        int key;
    } cases[] = {
        {"lone Y", {y}, {F}, 1, 'Y'},
        {"Shift+Y, released in the gap", {shift, y, y_up, release(0x10, 0)}, {F, F, T, T}, 4, 'Y'},
        {"pasted Yes", {y, e, press('S', 's')}, {F, T, T}, 3, 0},
        {"pasted YN", {y, n}, {F, T}, 2, 0},
        {"Y and a combining acute", {y, combining_acute}, {F, T}, 2, 0},
        {"Y and Enter at once", {y, enter}, {F, T}, 2, 0},
        {"Y and an arrow at once", {y, up}, {F, T}, 2, 0},
        {"Y released, then n in the gap", {y, y_up, n}, {F, T, T}, 3, 0},
        {"Y, then n after the gap", {y, n}, {F, F}, 2, 'Y'},
        {"n alone", {n}, {F}, 1, 'N'},
        {"releases before the key", {y_up, release(0x10, 0), n}, {F, F, F}, 3, 'N'},
        {"nothing but releases", {y_up}, {F}, 1, -1},
    };
    for (const auto& c : cases) {
        HeldKeys held;
        EXPECT_EQ(decode_console_key(c.events, c.came_in_time, c.count, held), c.key) << c.name;
    }
}

// A key held since the wait began is no answer, and its auto-repeat in the
// gap after another key is no second key either.
TEST(ConsoleKey, HeldKeyRepeatingInTheGapIsNoSecondKey)
{
    HeldKeys held;
    held.down['Y'] = true;
    const ConsoleKeyEvent events[] = {press('Y', 'Y'), press('N', 'n'), press('Y', 'Y')};
    const bool came_in_time[] = {false, false, true};
    EXPECT_EQ(decode_console_key(events, came_in_time, 3, held), 'n');
}

}  // namespace
