// The confirmation key on POSIX: the bytes of one key press, read from the
// controlling terminal in raw mode (terminal_posix.cpp) and decoded by
// key_decoding.cpp.
#include "cli/key_read.h"

#include "cli/key_decoding.h"
#include "cli/terminal_posix.h"

namespace {
enum class Turn { not_taken, taken, no_terminal };
Turn turn = Turn::not_taken;

// One key: its first byte whenever it comes, the rest only while each byte
// follows the one before within the gap. -1 when the terminal is gone.
int read_one_key()
{
    unsigned char byte = 0;
    if (terminal_read_byte(-1, byte) != TerminalRead::byte) {
        return -1;
    }
    KeyDecoder decoder;
    bool wants_more = key_decoder_feed(decoder, byte);
    while (wants_more) {
        if (terminal_read_byte(KEY_SEQUENCE_GAP_MS, byte) != TerminalRead::byte) {
            key_decoder_silence(decoder);
            break;
        }
        wants_more = key_decoder_feed(decoder, byte);
    }
    return decoder.key;
}
}  // namespace

bool claim_console()
{
    if (turn == Turn::not_taken) {
        turn = terminal_take_turn() ? Turn::taken : Turn::no_terminal;
    }
    return turn == Turn::taken;
}

// The terminal's mode changes only while a key is read, and the turn lasts
// until the process ends: there is nothing to give back.
void release_console() {}

int read_confirmation_key()
{
    if (!claim_console()) {
        return -1;
    }
    terminal_begin_wait();
    const int key = read_one_key();
    terminal_end_wait();
    return key;
}
