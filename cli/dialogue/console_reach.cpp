/*
 * Turns what was seen of a console's window into decisions: its kind from the class name, then
 * whether anyone can answer and whether the window waits before it closes.
 */
#include "cli/dialogue/console_reach.h"

#include <cstring>

ConsoleWindowKind console_window_kind(const char* class_name)
{
    if (std::strcmp(class_name, "ConsoleWindowClass") == 0) {
        return ConsoleWindowKind::console_window;
    }
    if (std::strcmp(class_name, "PseudoConsoleWindow") == 0) {
        return ConsoleWindowKind::pseudo_console;
    }
    return ConsoleWindowKind::other;
}

ConsoleReach console_reach(const ConsoleWindowView& view)
{
    const ConsoleReach nobody = {false, false};
    const ConsoleReach seen = {true, view.alone};
    switch (view.kind) {
    case ConsoleWindowKind::none:
        return nobody;
    case ConsoleWindowKind::console_window:
        return view.visible ? seen : nobody;
    case ConsoleWindowKind::pseudo_console:
        return seen;
    case ConsoleWindowKind::other:
        if (view.visible) {
            return seen;
        }
        // A hidden window of another host: with a font of its own nobody sees it; without one it
        // is a terminal's, answerable only when standard input is the console, and never kept
        // open.
        return view.draws_text || !view.input_is_console ? nobody : ConsoleReach{true, false};
    }
    return nobody;
}

bool console_input_elsewhere(const ConsoleWindowView& view)
{
    return view.kind == ConsoleWindowKind::other && !view.visible && !view.draws_text &&
           !view.input_is_console;
}
