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
void to_stream(const char* bytes, std::size_t length, void* stream)
{
    (void)std::fwrite(bytes, 1, length, static_cast<std::FILE*>(stream));
}

void to_console(const char* bytes, std::size_t length, void* /*context*/)
{
    (void)show_on_console(bytes, length);
}
}  // namespace

void print_path(std::FILE* stream, const char* path)
{
    if (isatty(fileno(stream)) != 0) {
        display_for_terminal(path, to_stream, stream);
    } else {
        (void)std::fputs(path, stream);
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
