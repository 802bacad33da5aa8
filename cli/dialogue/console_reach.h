// Windows: whether anyone can answer at a console, and whether its window
// closes under the outcome, decided from what the console is. Pure: the
// console file (cli/windows/console.cpp) only observes the window.
#pragma once

// What the console's window is, by its class.
enum class ConsoleWindowKind {
    none,            // no window at all (CREATE_NO_WINDOW, a detached process)
    console_window,  // a console's own window (ConsoleWindowClass)
    pseudo_console,  // a console hosted by a terminal (PseudoConsoleWindow)
    other,           // any other host's window (Wine's WineConsoleClass)
};

// The class name a console window reports, as its kind (never `none`).
ConsoleWindowKind console_window_kind(const char* class_name);

struct ConsoleWindowView {
    ConsoleWindowKind kind = ConsoleWindowKind::none;
    bool visible = false;           // IsWindowVisible
    bool draws_text = false;        // the console has a font of its own, so a window shows it
    bool alone = false;             // the tool is the only process on the console
    bool input_is_console = false;  // standard input is the console's input
};

struct ConsoleReach {
    bool can_ask = false;    // someone can see the prompt and type the answer
    bool keep_open = false;  // the window closes when the tool ends: wait for a key first
};

// A console's own window that is hidden cannot be seen or typed into, by
// whoever shares it; a terminal's pseudo console window reports itself as
// hidden, and the user types through the terminal. Another host's hidden
// window is a terminal's when its console has no font to draw with, and a
// window nobody sees when it has one. A terminal's console of that kind
// (Wine run from a terminal) takes its keys from the program's standard
// input: when standard input is not the console (a file, a pipe), no key
// typed in the terminal reaches it, and nobody can answer. The window is kept open only where a
// window can be seen (or the terminal's tab closes) and the tool alone
// would take it away; a hidden host of another kind never waits to close.
ConsoleReach console_reach(const ConsoleWindowView& view);

// Why nobody can answer, where the reason is standard input: a terminal's
// console of the kind that takes its keys from the program's standard
// input (Wine run from a terminal), with standard input elsewhere (a file,
// a pipe, NUL). True only where console_reach says nobody can answer.
bool console_input_elsewhere(const ConsoleWindowView& view);
