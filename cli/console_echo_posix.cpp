// The dialogue on the controlling terminal when standard output is not it.
#include "cli/console_echo.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

void show_on_console(const char* text)
{
    const int tty = open("/dev/tty", O_WRONLY | O_NOCTTY | O_CLOEXEC);
    if (tty < 0) {
        return;  // no terminal: nobody to show it to
    }
    // Shown as well as it can be; standard output carries the record.
    std::size_t left = std::strlen(text);
    while (left > 0) {
        const ssize_t written = write(tty, text, left);
        if (written < 0 && errno == EINTR) {
            continue;
        }
        if (written <= 0) {
            break;
        }
        text += written;
        left -= static_cast<std::size_t>(written);
    }
    close(tty);
}

void echo_on_console(const char* text)
{
    // tcgetsid succeeds only on the process's controlling terminal: then
    // standard output shows the text already.
    if (tcgetsid(STDOUT_FILENO) == -1) {
        show_on_console(text);
    }
}
