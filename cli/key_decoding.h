// Which key the bytes from a terminal make. Pure data in, decision out:
// key_read_posix.cpp reads the bytes (and whether each came soon enough to
// belong to the same key) and hands them here one at a time.
//
// Terminals send a key as one byte, or as several in one burst: an escape
// sequence for arrow, function and editing keys and for Alt+key, or the
// bytes of a UTF-8 character. Only a lone byte gives a character's code;
// everything else gives 0, and is read to its end so that none of it is
// left behind for the shell. A lone Esc (no byte follows in time) is 27.
#pragma once

#include <cstddef>

// How long the rest of a multi-byte key may take to arrive.
constexpr int KEY_SEQUENCE_GAP_MS = 50;

struct KeyDecoder {
    enum class State { first, after_escape, control_sequence, one_more, continuation, done };
    State state = State::first;
    int continuation_left = 0;
    int key = -1;
};

// Takes the next byte of the key. True when the key needs another byte,
// which it takes only if it comes within the gap; false when it is done.
bool key_decoder_feed(KeyDecoder& decoder, unsigned char byte);

// No further byte came within the gap: the key as it stands.
void key_decoder_silence(KeyDecoder& decoder);

struct DecodedKey {
    int key;               // the code read_confirmation_key returns; -1 for no byte
    std::size_t consumed;  // bytes that belong to the key
};

// The key that `bytes` make when each bytes[i] (i > 0) came within the gap
// after the one before exactly when came_in_time[i]; bytes after the key
// are not looked at.
DecodedKey decode_key(const unsigned char* bytes, const bool* came_in_time, std::size_t count);
