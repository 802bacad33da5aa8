// Who can answer at a Windows console, and whether its window is kept open
// for the outcome, for every kind of console window.
#include <gtest/gtest.h>

#include "cli/dialogue/console_reach.h"

namespace {

TEST(ConsoleReach, ClassNames)
{
    EXPECT_EQ(console_window_kind("ConsoleWindowClass"), ConsoleWindowKind::console_window);
    EXPECT_EQ(console_window_kind("PseudoConsoleWindow"), ConsoleWindowKind::pseudo_console);
    EXPECT_EQ(console_window_kind("WineConsoleClass"), ConsoleWindowKind::other);
    EXPECT_EQ(console_window_kind(""), ConsoleWindowKind::other);
    EXPECT_EQ(console_window_kind("consolewindowclass"), ConsoleWindowKind::other);
}

// Each kind, visible or not, with a font or not; `keep_when_alone` is the
// closing wait when the tool is alone on the console (never when shared).
TEST(ConsoleReach, EveryKindOfConsole)
{
    using Kind = ConsoleWindowKind;
    const struct {
        const char* name;
        Kind kind;
        bool visible;
        bool draws_text;
        bool can_ask;
        bool keep_when_alone;
    } cases[] = {
        {"no window", Kind::none, false, false, false, false},
        {"no window, a font", Kind::none, false, true, false, false},
        {"no window, said visible", Kind::none, true, true, false, false},
        {"no window, said visible, no font", Kind::none, true, false, false, false},
        {"hidden console window", Kind::console_window, false, true, false, false},
        {"hidden console window, no font", Kind::console_window, false, false, false, false},
        {"console window", Kind::console_window, true, true, true, true},
        {"console window, no font", Kind::console_window, true, false, true, true},
        {"terminal's pseudo console", Kind::pseudo_console, false, false, true, true},
        {"pseudo console, a font", Kind::pseudo_console, false, true, true, true},
        {"pseudo console, visible", Kind::pseudo_console, true, false, true, true},
        {"pseudo console, visible, a font", Kind::pseudo_console, true, true, true, true},
        {"terminal-backed host (Wine in a terminal)", Kind::other, false, false, true, false},
        {"hidden windowed host (Wine, SW_HIDE)", Kind::other, false, true, false, false},
        {"visible host window", Kind::other, true, true, true, true},
        {"visible host window, no font", Kind::other, true, false, true, true},
    };
    for (const auto& c : cases) {
        for (const bool alone : {false, true}) {
            ConsoleWindowView view;
            view.kind = c.kind;
            view.visible = c.visible;
            view.draws_text = c.draws_text;
            view.alone = alone;
            const ConsoleReach reach = console_reach(view);
            EXPECT_EQ(reach.can_ask, c.can_ask) << c.name << (alone ? ", alone" : ", shared");
            EXPECT_EQ(reach.keep_open, alone && c.keep_when_alone)
                << c.name << (alone ? ", alone" : ", shared");
        }
    }
}

}  // namespace
