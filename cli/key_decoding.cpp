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
        // A character counts only if nothing follows it within the gap.
        decoder.key = byte;
        decoder.state = State::alone;
        return true;
    case State::alone:
        return finish(decoder, 0);  // a paste, or keys typed together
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

int read_key(const ByteSource& source)
{
    unsigned char byte = 0;
    if (source.next(source.context, -1, byte) != InputWait::byte) {
        return -1;
    }
    KeyDecoder decoder;
    bool wants_more = key_decoder_feed(decoder, byte);
    while (wants_more) {
        const InputWait got = source.next(source.context, KEY_SEQUENCE_GAP_MS, byte);
        if (got == InputWait::gone) {
            return -1;  // a key cut short by a vanished terminal is no answer
        }
        if (got == InputWait::quiet) {
            key_decoder_silence(decoder);
            break;
        }
        wants_more = key_decoder_feed(decoder, byte);
    }
    return decoder.key;
}

void drop_until_quiet(const ByteSource& source)
{
    const long long bound = source.now_ms(source.context) + DRAIN_BOUND_MS;
    unsigned char dropped = 0;
    while (source.now_ms(source.context) < bound &&
           source.next(source.context, QUIET_MS, dropped) == InputWait::byte) {
    }
}

namespace {
// A script of bytes as a source: a byte that did not come in time reads
// as quiet, and after the last byte the source stays quiet.
struct ScriptedBytes {
    const unsigned char* bytes;
    const bool* came_in_time;
    std::size_t count;
    std::size_t used;
};

InputWait next_scripted(void* context, int timeout_ms, unsigned char& byte)
{
    ScriptedBytes& script = *static_cast<ScriptedBytes*>(context);
    if (script.used == script.count) {
        return timeout_ms < 0 ? InputWait::gone : InputWait::quiet;
    }
    if (timeout_ms >= 0 && !script.came_in_time[script.used]) {
        return InputWait::quiet;
    }
    byte = script.bytes[script.used++];
    return InputWait::byte;
}

long long scripted_clock(void* /*context*/)
{
    return 0;
}
}  // namespace

DecodedKey decode_key(const unsigned char* bytes, const bool* came_in_time, std::size_t count)
{
    ScriptedBytes script = {bytes, came_in_time, count, 0};
    const ByteSource source = {&script, next_scripted, scripted_clock};
    const int key = read_key(source);
    return {key, script.used};
}
