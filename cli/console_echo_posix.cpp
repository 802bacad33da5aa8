// The dialogue's text on the controlling terminal.
#include "cli/console_echo.h"

#include <cstring>
#include <termios.h>
#include <unistd.h>

#include "cli/terminal_posix.h"

bool show_on_console(const char* text)
{
    return show_on_console(text, std::strlen(text));
}

bool show_on_console(const char* bytes, std::size_t length)
{
    return write_to_terminal(bytes, length);
}

bool standard_output_is_console()
{
    // tcgetpgrp answers only on the process's own controlling terminal.
    return isatty(STDOUT_FILENO) == 1 && tcgetpgrp(STDOUT_FILENO) != -1;
}
