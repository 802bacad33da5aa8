// Who can answer at a Windows console, and whether its window is kept open
// for the outcome, for every kind of console window.
#include <gtest/gtest.h>

#include <string>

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

// Each kind, visible or not, with a font or not, with standard input on
// the console or elsewhere; `keep_when_alone` is the closing wait when the
// tool is alone on the console (never when shared). `input` is where the
// row holds: "both", or only with standard input on the console ("tty")
// or elsewhere ("redirected").
TEST(ConsoleReach, EveryKindOfConsole)
{
    using Kind = ConsoleWindowKind;
    const struct {
        const char* name;
        const char* input;
        Kind kind;
        bool visible;
        bool draws_text;
        bool can_ask;
        bool keep_when_alone;
    } cases[] = {
        {"no window", "both", Kind::none, false, false, false, false},
        {"no window, a font", "both", Kind::none, false, true, false, false},
        {"no window, said visible", "both", Kind::none, true, true, false, false},
        {"no window, said visible, no font", "both", Kind::none, true, false, false, false},
        {"hidden console window", "both", Kind::console_window, false, true, false, false},
        {"hidden console window, no font", "both", Kind::console_window, false, false, false,
         false},
        // A console's own window and a pseudo console read keys from the
        // keyboard whatever standard input is.
        {"console window", "both", Kind::console_window, true, true, true, true},
        {"console window, no font", "both", Kind::console_window, true, false, true, true},
        {"terminal's pseudo console", "both", Kind::pseudo_console, false, false, true, true},
        {"pseudo console, a font", "both", Kind::pseudo_console, false, true, true, true},
        {"pseudo console, visible", "both", Kind::pseudo_console, true, false, true, true},
        {"pseudo console, visible, a font", "both", Kind::pseudo_console, true, true, true, true},
        {"terminal-backed host (Wine in a terminal)", "tty", Kind::other, false, false, true,
         false},
        {"terminal-backed host, input from a file or pipe", "redirected", Kind::other, false, false,
         false, false},
        {"hidden windowed host (Wine, SW_HIDE)", "both", Kind::other, false, true, false, false},
        {"visible host window", "both", Kind::other, true, true, true, true},
        {"visible host window, no font", "both", Kind::other, true, false, true, true},
    };
    for (const auto& c : cases) {
        for (const bool alone : {false, true}) {
            for (const bool input_is_console : {false, true}) {
                const std::string input = c.input;
                if ((input == "tty" && !input_is_console) ||
                    (input == "redirected" && input_is_console)) {
                    continue;
                }
                ConsoleWindowView view;
                view.kind = c.kind;
                view.visible = c.visible;
                view.draws_text = c.draws_text;
                view.alone = alone;
                view.input_is_console = input_is_console;
                const std::string where =
                    std::string(c.name) + (alone ? ", alone" : ", shared") +
                    (input_is_console ? ", input on the console" : ", input elsewhere");
                const ConsoleReach reach = console_reach(view);
                EXPECT_EQ(reach.can_ask, c.can_ask) << where;
                EXPECT_EQ(reach.keep_open, alone && c.keep_when_alone) << where;
            }
        }
    }
}

}  // namespace

// The reason given where nobody can answer: standard input elsewhere only
// on a terminal's console that takes its keys from it.
TEST(ConsoleReach, InputElsewhere)
{
    using Kind = ConsoleWindowKind;
    const struct {
        const char* name;
        Kind kind;
        bool visible;
        bool draws_text;
        bool input_is_console;
        bool elsewhere;
    } cases[] = {
        {"Wine from a terminal, input redirected", Kind::other, false, false, false, true},
        {"Wine from a terminal, input on it", Kind::other, false, false, true, false},
        {"hidden windowed host, input redirected", Kind::other, false, true, false, false},
        {"visible host, input redirected", Kind::other, true, false, false, false},
        {"hidden console window, input redirected", Kind::console_window, false, false, false,
         false},
        {"pseudo console, input redirected", Kind::pseudo_console, false, false, false, false},
        {"no window, input redirected", Kind::none, false, false, false, false},
    };
    for (const auto& c : cases) {
        ConsoleWindowView view;
        view.kind = c.kind;
        view.visible = c.visible;
        view.draws_text = c.draws_text;
        view.input_is_console = c.input_is_console;
        EXPECT_EQ(console_input_elsewhere(view), c.elsewhere) << c.name;
        if (c.elsewhere) {
            EXPECT_FALSE(console_reach(view).can_ask) << c.name;
        }
    }
}
