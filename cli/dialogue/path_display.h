// How a path is shown on a terminal. A file name may hold any byte but '/'
// and NUL, escape sequences included; shown raw, it could clear the screen,
// set the window title or split the line. Pure text handling, the same on
// every platform.
#pragma once

#include <cstddef>

// Receives the display one piece at a time.
using DisplaySink = void (*)(const char* bytes, std::size_t length, void* context);

// Hands `path` to `sink` as a terminal must show it: control characters
// (below 0x20, DEL, and the C1 controls U+0080 to U+009F) and bytes that
// are not part of valid UTF-8 become a visible \xHH escape, one per byte;
// everything else, letters of every script included, passes unchanged.
void display_for_terminal(const char* path, DisplaySink sink, void* context);
