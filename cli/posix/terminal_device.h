// The controlling terminal's own device, opened by its name, for a copy
// none of whose standard descriptors is on it (nohup, redirections through
// /dev/tty). One implementation per system: terminal_device_linux.cpp,
// terminal_device_bsd.cpp. They only name the device: whoever opens it
// checks that what it opened is this process's controlling terminal, since
// a device of the same numbers in another devpts instance (a container's)
// is not.
#pragma once

#include <cstddef>

// The path of the device behind `terminal_fd` (the controlling terminal,
// opened as /dev/tty) in `path`; false when it cannot be named (errno
// tells).
bool terminal_device_path(int terminal_fd, char* path, std::size_t size);
