// On POSIX a path is a string of bytes. A file or a pipe receives it as it
// came; a terminal is shown it with its control characters and stray bytes
// escaped (path_display.h), so that a name cannot drive the terminal. Its
// length is its number of bytes either way.
#include "cli/path_text.h"

#include <cstdio>
#include <cstring>
#include <unistd.h>

#include "cli/console.h"
#include "cli/dialogue/path_display.h"

namespace {
void to_standard_output(const char* bytes, std::size_t length, void* /*context*/)
{
    (void)std::fwrite(bytes, 1, length, stdout);
}

void to_console(const char* bytes, std::size_t length, void* /*context*/)
{
    (void)show_on_console(bytes, length);
}
}  // namespace

void print_path(const char* path)
{
    if (isatty(STDOUT_FILENO) != 0) {
        display_for_terminal(path, to_standard_output, nullptr);
    } else {
        (void)std::fputs(path, stdout);
    }
}

void show_path_on_console(const char* path)
{
    display_for_terminal(path, to_console, nullptr);
}

std::size_t path_length(const char* path)
{
    return std::strlen(path);
}
