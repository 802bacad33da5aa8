#include "cli/key_decoding.h"

namespace {
constexpr unsigned char ESC = 0x1b;

bool finish(KeyDecoder& decoder, int key)
{
    decoder.key = key;
    decoder.state = KeyDecoder::State::done;
    return false;
}
}  // namespace

bool key_decoder_feed(KeyDecoder& decoder, unsigned char byte)
{
    using State = KeyDecoder::State;
    switch (decoder.state) {
    case State::first:
        if (byte == ESC) {
            decoder.state = State::after_escape;
            return true;
        }
        if (byte >= 0x80) {
            // A UTF-8 character of several bytes has no single code: its
            // continuation bytes are read and dropped.
            decoder.continuation_left = byte >= 0xf0 ? 3 : byte >= 0xe0 ? 2 : 1;
            decoder.state = State::continuation;
            decoder.key = 0;
            return true;
        }
        return finish(decoder, byte);
    case State::after_escape:
        decoder.key = 0;
        if (byte == '[') {
            // Control sequence: parameter and intermediate bytes, then one
            // final byte from 0x40 to 0x7e.
            decoder.state = State::control_sequence;
            return true;
        }
        if (byte == 'O') {
            decoder.state = State::one_more;  // SS3: one more byte
            return true;
        }
        return finish(decoder, 0);  // Alt+key
    case State::control_sequence:
        return byte >= 0x40 && byte <= 0x7e ? finish(decoder, 0) : true;
    case State::one_more:
        return finish(decoder, 0);
    case State::continuation:
        return --decoder.continuation_left > 0 ? true : finish(decoder, 0);
    case State::done:
        break;
    }
    return false;
}

void key_decoder_silence(KeyDecoder& decoder)
{
    if (decoder.state == KeyDecoder::State::after_escape) {
        decoder.key = ESC;  // a lone Esc
    }
    decoder.state = KeyDecoder::State::done;
}

DecodedKey decode_key(const unsigned char* bytes, const bool* came_in_time, std::size_t count)
{
    KeyDecoder decoder;
    std::size_t used = 0;
    if (count == 0) {
        return {-1, 0};
    }
    bool wants_more = key_decoder_feed(decoder, bytes[used++]);
    while (wants_more) {
        if (used == count || !came_in_time[used]) {
            key_decoder_silence(decoder);
            break;
        }
        wants_more = key_decoder_feed(decoder, bytes[used++]);
    }
    return {decoder.key, used};
}
