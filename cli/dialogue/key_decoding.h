// Which key the bytes from a terminal make, and the loop that reads them.
// Pure: the bytes come from a ByteSource, which on a real terminal is the
// dialogue (terminal_dialogue.h) and in the tests and fuzz targets is a
// script (tests/scripted_sources.h).
//
// Terminals send a key as one byte, or as several in one burst: an escape
// sequence for arrow, function and editing keys and for Alt+key, or the
// bytes of a UTF-8 character. Only a byte that arrives alone, with nothing
// following it within the gap, gives a character's code: a paste that
// begins with Y ("Yes", "YN") is no answer. Everything else gives 0, and
// is read to its end so that none of it is left behind for the shell. A
// lone Esc (no byte follows in time) gives 0 too: only Y repairs, so a
// code of its own would tell the tool nothing more, and nothing asks for
// one.
#pragma once

#include <cstddef>

#include "cli/dialogue/dialogue_timing.h"

enum class InputWait { byte, quiet, gone, interrupted };

// Where the bytes of a key come from. `next` waits at most `timeout_ms`
// (-1: for as long as it takes) for one byte: `byte` with the byte, `quiet`
// when none came in time, `gone` when nothing will ever come, and
// `interrupted` when, within a timed wait, something broke the gap (the
// copy was stopped, input was dropped, raw mode was taken again): what
// came before can no longer be known to have come alone.
struct ByteSource {
    void* context;
    InputWait (*next)(void* context, int timeout_ms, unsigned char& byte);
    long long (*now_ms)(void* context);
};

struct KeyDecoder {
    enum class State { first, alone, after_escape, control_sequence, one_more, continuation, done };
    State state = State::first;
    int continuation_left = 0;
    int key = -1;
};

// Takes the next byte of the key. True when the key needs another byte,
// which it takes only if it comes within the gap; false when it is done.
bool key_decoder_feed(KeyDecoder& decoder, unsigned char byte);

// No further byte came within the gap: the key as it stands.
void key_decoder_silence(KeyDecoder& decoder);

// Reads one key press from `source`: its first byte whenever it comes, the
// rest while each byte follows the one before within the gap. -1 when the
// source is gone before the key is complete. A key whose gap was
// interrupted answers neither way: it is passed over and the next key read.
int read_key(const ByteSource& source);

// Reads and drops what follows the key (the rest of a paste, the tail of
// a slow key) until the source has been quiet (drain.h).
void drop_bytes_until_quiet(const ByteSource& source);
