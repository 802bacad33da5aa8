// The terminal's turn among copies of the tool: one dialogue per terminal.
//
// The turn is a POSIX record lock (fcntl F_SETLK) on the terminal device
// itself, taken through a descriptor of that device: a standard descriptor
// on the controlling terminal when one is open for writing, else the device
// opened by its name (terminal_device.h). Why it holds:
// - only a process that may open the terminal, or holds a descriptor of it,
//   can lock it: another user can neither hold the turn nor learn anything
//   from it;
// - the lock belongs to the device's own inode: a container's pty, in its
//   own devpts instance, is another inode even when its numbers match a
//   host pty's, so copies on different terminals never wait for each
//   other; and no name is involved, so network namespaces change nothing;
// - a record lock belongs to the process, not to the descriptor: copies
//   that share one open terminal (xargs -P2, a shell's descriptors after
//   su) still exclude each other, and the lock goes with the process
//   however it ends;
// - a lock held by a process outside this terminal's session is no copy
//   asking here: it is passed over, so it keeps no copy from asking.
// Where no descriptor of the device can be had (no TIOCGDEV and none of the
// standard descriptors on the terminal, no descriptor left, the name not
// openable), there is no turn: the copy declines rather than risk two
// prompts at once.
#pragma once

#include <sys/types.h>

enum class TurnTaken {
    held,         // this copy holds the turn
    busy,         // another copy on this terminal holds it: look again later
    unavailable,  // no turn can be had here
};

// Tries to take the turn for the controlling terminal open as
// `terminal_fd`; when busy, `holder` is the process that holds it.
TurnTaken take_terminal_turn(int terminal_fd, pid_t& holder);

// Why the last take was unavailable, as a clause for a message.
const char* terminal_turn_unavailable_reason();

// Gives the turn up, if held. Ending the process gives it up too.
void yield_terminal_turn();
