// Scripted input for the pure key readers: bytes as a terminal sends them,
// records as a Windows console queues them, each marked with whether it
// came within the key gap of the one before. The readers are the tool's
// own (read_key, read_fresh_key); only the source is a script.
#pragma once

#include <cstddef>

#include "cli/dialogue/console_key.h"

struct DecodedKey {
    int key;               // what read_key returns for these bytes
    std::size_t consumed;  // bytes that it took
};

// read_key over `bytes`, where each bytes[i] (i > 0) came within the gap
// after the one before exactly when came_in_time[i]; after the last byte
// the source is quiet.
DecodedKey decode_key(const unsigned char* bytes, const bool* came_in_time, std::size_t count);

// read_fresh_key over `events`, where each events[i] (i > 0) came within
// the gap after the first answering one exactly when came_in_time[i];
// after the last record the console is quiet.
int decode_console_key(const ConsoleKeyEvent* events, const bool* came_in_time, unsigned long count,
                       HeldKeys& held);
