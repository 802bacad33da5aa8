// The volume path as the user typed it, for the open-failure line. One
// implementation per platform: cli/posix/path_text.cpp,
// cli/windows/path_text.cpp.
#pragma once

#include <cstddef>
#include <cstdio>

// Writes the path to `stream` (standard output or standard error) so that
// it reads as typed.
void print_path(std::FILE* stream, const char* path);

// Shows the path on the console (the controlling terminal) so that it reads
// as typed; nothing when there is no console.
void show_path_on_console(const char* path);

// The path's length in the characters that the open-failure status counts.
std::size_t path_length(const char* path);
