// The dialogue on the controlling terminal when standard output is not it.
#include "cli/console_echo.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

bool show_on_console(const char* text)
{
    return show_on_console(text, std::strlen(text));
}

bool show_on_console(const char* bytes, std::size_t length)
{
    const int tty = open("/dev/tty", O_WRONLY | O_NOCTTY | O_CLOEXEC);
    if (tty < 0) {
        return false;  // no terminal: nobody to show it to
    }
    // Shown as well as it can be; standard output carries the record.
    std::size_t left = length;
    while (left > 0) {
        const ssize_t written = write(tty, bytes, left);
        if (written < 0 && errno == EINTR) {
            continue;
        }
        if (written <= 0) {
            break;
        }
        bytes += written;
        left -= static_cast<std::size_t>(written);
    }
    close(tty);
    return left == 0;
}

void echo_on_console(const char* text)
{
    // tcgetsid succeeds only on the process's controlling terminal: then
    // standard output shows the text already.
    if (tcgetsid(STDOUT_FILENO) == -1) {
        (void)show_on_console(text);
    }
}
