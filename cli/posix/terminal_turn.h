// The terminal's turn among copies of the tool: one dialogue per terminal.
// The turn is named by the terminal device behind the descriptor the tool
// holds, never by a name such as /dev/tty, which every terminal shares; and
// it is taken without opening the terminal by its name, which a user who
// has switched users in another's terminal (su) may not do. One
// implementation per system: terminal_turn_linux.cpp, terminal_turn_bsd.cpp.
#pragma once

enum class TurnTaken {
    held,     // this copy holds the turn
    busy,     // another copy holds it: look again later
    no_lock,  // the system offers no lock here: the dialogue goes without
};

TurnTaken take_terminal_turn(int terminal_fd);

// Gives the turn up, if held. Ending the process gives it up too.
void yield_terminal_turn();
