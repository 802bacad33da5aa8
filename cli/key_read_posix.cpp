// The confirmation key on POSIX: the bytes of one key press, read from the
// controlling terminal in raw mode (terminal_posix.cpp), decoded into the
// key's code.
#include "cli/key_read.h"

#include "cli/terminal_posix.h"

namespace {
constexpr unsigned char ESC = 0x1b;

// How long the rest of a multi-byte key may take to arrive. Terminals send
// an escape sequence in one burst; a lone Esc is followed by silence.
constexpr int SEQUENCE_GAP_MS = 50;

enum class Turn { not_taken, taken, no_terminal };
Turn turn = Turn::not_taken;

// One byte, waiting at most `timeout_ms` (-1: for as long as it takes).
// False on silence, or when the terminal is gone.
bool next_byte(int timeout_ms, unsigned char& byte)
{
    return terminal_read_byte(timeout_ms, byte) == TerminalRead::byte;
}

// After ESC: a lone Esc is 27; a sequence (arrow, function or editing key,
// Alt+key) is read to its end so that none of it is left for the shell, and
// gives 0.
int finish_escape()
{
    unsigned char byte = 0;
    if (!next_byte(SEQUENCE_GAP_MS, byte)) {
        return ESC;
    }
    if (byte == '[') {
        // Control sequence: parameter and intermediate bytes, then one
        // final byte from 0x40 to 0x7e.
        while (next_byte(SEQUENCE_GAP_MS, byte) && !(byte >= 0x40 && byte <= 0x7e)) {
        }
    } else if (byte == 'O') {
        next_byte(SEQUENCE_GAP_MS, byte);  // SS3: one more byte
    }
    return 0;
}

// A UTF-8 character of several bytes has no single code to return: its
// continuation bytes are read and dropped, and it gives 0.
int finish_multibyte(unsigned char lead)
{
    int continuation = lead >= 0xf0 ? 3 : lead >= 0xe0 ? 2 : 1;
    unsigned char byte = 0;
    while (continuation-- > 0 && next_byte(SEQUENCE_GAP_MS, byte)) {
    }
    return 0;
}

int read_one_key()
{
    unsigned char byte = 0;
    if (!next_byte(-1, byte)) {
        return -1;
    }
    if (byte == ESC) {
        return finish_escape();
    }
    if (byte >= 0x80) {
        return finish_multibyte(byte);
    }
    return byte;
}
}  // namespace

bool claim_console()
{
    if (turn == Turn::not_taken) {
        turn = terminal_take_turn() ? Turn::taken : Turn::no_terminal;
    }
    return turn == Turn::taken;
}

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
