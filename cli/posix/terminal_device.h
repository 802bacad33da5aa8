// The controlling terminal's own device, opened by its name, for a copy
// none of whose standard descriptors is on it (nohup, redirections through
// /dev/tty). One implementation per system: terminal_device_linux.cpp,
// terminal_device_bsd.cpp. Either checks that what it opened is this
// process's controlling terminal: a device of the same numbers in another
// devpts instance (a container's) is not.
#pragma once

// A new descriptor of the device, open for reading and writing; -1 when
// the device cannot be named or opened (errno tells).
int open_terminal_device(int terminal_fd);
