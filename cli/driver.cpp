#include "cli/driver.h"

#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "cli/console_echo.h"
#include "cli/key_read.h"
#include "cli/messages.h"
#include "cli/path_text.h"
#include "trailer/locate_trailer.h"
#include "trailer/trailer_block.h"
#include "trailer/volume_file.h"

namespace {
constexpr int CONFIRM_KEY = 'Y';
constexpr std::int64_t BLOCK = static_cast<std::int64_t>(TRAILER_SIZE);

constexpr int length_of(const char* text)
{
    int length = 0;
    while (text[length] != '\0') {
        ++length;
    }
    return length;
}

// Prints a message and returns its number of characters, each line break
// counted once however the platform writes it. The count is the message's
// own, not what the stream managed to write: an exit status follows the
// outcome, never whether standard output could take the text.
int say(const char* text)
{
    (void)std::fputs(text, stdout);
    return length_of(text);
}

// The status of the open-failure line: its length, counting the path in
// the characters the user typed.
int open_failed_status(const char* path)
{
    const std::size_t length = path_length(path);
    constexpr int FIXED = length_of(OPEN_FAILED_BEFORE) + length_of(OPEN_FAILED_AFTER);
    return length > static_cast<std::size_t>(INT_MAX - FIXED) ? INT_MAX
                                                              : FIXED + static_cast<int>(length);
}

// "<path>": Open failed.
int say_open_failed(const char* path)
{
    say(OPEN_FAILED_BEFORE);
    print_path(path);
    say(OPEN_FAILED_AFTER);
    return open_failed_status(path);
}

// Standard output or error is the volume file itself (`1<>vol.pgd`,
// `>> vol.pgd`): not one byte may go there, so the refusal is shown on the
// console alone.
int refuse_volume_as_output(const char* path)
{
    (void)show_on_console(OPEN_FAILED_BEFORE);
    show_path_on_console(path);
    (void)show_on_console(OPEN_FAILED_AFTER);
    return open_failed_status(path);
}

// Shows the prompt before the tool waits: on standard output, flushed, and
// on the console as well when standard output goes elsewhere. When standard
// output cannot take it (a terminal whose output is paused under a
// non-blocking descriptor, a write error), the console shows it instead.
// False when it could be shown nowhere.
bool show_prompt()
{
    std::clearerr(stdout);  // only a failure of the prompt itself counts
    say(PROMPT);
    if (std::fflush(stdout) == 0 && std::ferror(stdout) == 0) {
        echo_on_console(PROMPT);
        return true;
    }
    std::clearerr(stdout);
    return show_on_console(PROMPT);
}

// Everything between the open and the close. Returns 0 for an outcome that
// is no failure, otherwise the length of the failure's message.
int check_and_repair()
{
    constexpr int SEEK_FAILED_LENGTH = length_of(SEEK_FAILED_MESSAGE);
    std::int64_t trailer_start = TRAILER_NOT_LOCATED;
    if (!locate_trailer(trailer_start)) {
        return SEEK_FAILED_LENGTH;
    }
    if (volume_read(trailer_block, TRAILER_SIZE) != BLOCK) {
        return say(READ_FAILED);
    }
    if (!trailer_is_broken(trailer_block)) {
        say(NOT_BROKEN);
        return 0;
    }

    // The tool's turn on the console comes first: a copy in the background
    // or behind another copy's dialogue shows its prompt once it may ask.
    (void)claim_console();
    // Nobody answers a prompt they cannot see: without one, no key is read
    // and the repair is declined.
    int key = -1;
    if (show_prompt()) {
        key = read_confirmation_key();
    } else {
        release_console();
    }
    if (key != CONFIRM_KEY) {
        echo_on_console(DECLINED_ON_CONSOLE);
        say(DECLINED);
        return 0;
    }
    echo_on_console(ACCEPTED_ON_CONSOLE);
    say(ACCEPTED);

    unsigned char as_read[TRAILER_SIZE];
    std::memcpy(as_read, trailer_block, TRAILER_SIZE);
    repair_trailer(trailer_block);
    // The file is measured and its block read again: it must still be the
    // file, the place and the bytes that were read; if not, the repaired
    // block stays in memory and the file is left as it is.
    if (!locate_trailer(trailer_start, as_read)) {
        return SEEK_FAILED_LENGTH;
    }
    // "Ok." is only said once the block has reached the storage.
    if (volume_write(trailer_block, TRAILER_SIZE) != BLOCK || !volume_flush()) {
        return say(WRITE_FAILED);
    }
    say(SUCCESS);
    return 0;
}
}  // namespace

int run(int argc, const char* const* argv)
{
    if (argc == 2 && volume_is_standard_output(argv[1])) {
        return refuse_volume_as_output(argv[1]);
    }
    say(BANNER);
    if (argc != 2) {
        return say(USAGE);
    }
    const char* path = argv[1];
    if (!volume_open(path)) {
        return say_open_failed(path);
    }
    const int outcome = check_and_repair();
    return volume_close() == 0 ? outcome : -1;
}
