#include "cli/driver.h"

#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "cli/console.h"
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

// Prints a message on `stream` and returns its number of characters, each
// line break counted once however the platform writes it. The count is the
// message's own, not what the stream managed to write: an exit status
// follows the outcome, never whether the stream could take the text.
int say_on(std::FILE* stream, const char* text)
{
    (void)std::fputs(text, stream);
    return length_of(text);
}

// Everything the tool says goes to standard output, unless that is the
// volume.
int say(const char* text)
{
    return say_on(stdout, text);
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
int say_open_failed(std::FILE* stream, const char* path)
{
    say_on(stream, OPEN_FAILED_BEFORE);
    print_path(stream, path);
    say_on(stream, OPEN_FAILED_AFTER);
    return open_failed_status(path);
}

// Standard output or error is the volume file itself (`1<>vol.pgd`,
// `>> vol.pgd`, `2>> vol.pgd`): not one byte may go there. The other of
// the two, when it is not the volume as well, carries the banner and the
// refusal as standard output would; with both onto the volume, the refusal
// is shown on the console alone.
int refuse_volume_as_output(const char* path, VolumeStreams volume_is)
{
    if (volume_is.output && volume_is.error) {
        (void)show_on_console(OPEN_FAILED_BEFORE);
        show_path_on_console(path);
        (void)show_on_console(OPEN_FAILED_AFTER);
        return open_failed_status(path);
    }
    std::FILE* const safe = volume_is.output ? stderr : stdout;
    say_on(safe, BANNER);
    return say_open_failed(safe, path);
}

// Asks for the key and returns it (-1: no answer can be had; `claim` says
// why). The console is claimed first: once it shows the prompt, the next
// key pressed is the answer. Standard output, when it is not the console,
// receives the prompt as its record before the console is claimed, so
// that a slow reader of that output holds up nothing while the console is
// raw. Nobody answers a prompt they cannot see: when the console cannot
// show it, no key is read.
int ask_for_key(bool output_is_console, ConsoleClaim& claim)
{
    (void)std::fflush(stdout);  // what was said so far is out before the console is taken
    if (!output_is_console) {
        say(PROMPT);
        (void)std::fflush(stdout);
    }
    claim = claim_console();
    if (claim != ConsoleClaim::ready) {
        if (output_is_console) {
            say(PROMPT);  // the record of a question nobody could answer
        }
        return -1;
    }
    if (!show_prompt_on_console(PROMPT)) {
        release_console();
        return -1;
    }
    return read_confirmation_key();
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

    // A copy in the background or behind another copy's dialogue asks
    // once it may. The console shows the answer too when standard output
    // goes elsewhere.
    const bool output_is_console = standard_output_is_console();
    ConsoleClaim claim = ConsoleClaim::failed;
    const int key = ask_for_key(output_is_console, claim);
    if (key != CONFIRM_KEY) {
        if (!output_is_console) {
            (void)show_on_console(DECLINED_ON_CONSOLE);
        }
        say(DECLINED);
        // Standard output's messages stay as they are; the reason (and
        // what to do) go to standard error, after them.
        const char* reason = claim == ConsoleClaim::nobody_can_answer ? nobody_can_answer_advice()
                             : key < 0                                ? no_answer_reason()
                                                                      : nullptr;
        if (reason != nullptr) {
            (void)std::fflush(stdout);
            (void)std::fputs(reason, stderr);
        }
        return 0;
    }
    if (!output_is_console) {
        (void)show_on_console(ACCEPTED_ON_CONSOLE);
    }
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
    if (argc == 2) {
        const VolumeStreams volume_is = volume_as_standard_streams(argv[1]);
        if (volume_is.output || volume_is.error) {
            return refuse_volume_as_output(argv[1], volume_is);
        }
    }
    say(BANNER);
    if (argc != 2) {
        return say(USAGE);
    }
    const char* path = argv[1];
    if (!volume_open(path)) {
        return say_open_failed(stdout, path);
    }
    const int outcome = check_and_repair();
    const int status = volume_close() == 0 ? outcome : -1;
    (void)std::fflush(stdout);  // the outcome is out before another copy may ask
    pass_console_turn_on();
    return status;
}
