#include "cli/dialogue/key_decoding.h"

#include "cli/dialogue/drain.h"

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
            // Esc, alone or the start of a sequence: no character either way.
            decoder.key = 0;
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
    decoder.state = KeyDecoder::State::done;
}

namespace {
enum class KeyRead { key, gone, interrupted };

KeyRead read_one_key(const ByteSource& source, int& key)
{
    unsigned char byte = 0;
    if (source.next(source.context, -1, byte) != InputWait::byte) {
        return KeyRead::gone;
    }
    KeyDecoder decoder;
    bool wants_more = key_decoder_feed(decoder, byte);
    while (wants_more) {
        const InputWait got = source.next(source.context, KEY_SEQUENCE_GAP_MS, byte);
        if (got == InputWait::gone) {
            return KeyRead::gone;  // a key cut short by a vanished terminal is no answer
        }
        if (got == InputWait::interrupted) {
            return KeyRead::interrupted;
        }
        if (got == InputWait::quiet) {
            key_decoder_silence(decoder);
            break;
        }
        wants_more = key_decoder_feed(decoder, byte);
    }
    key = decoder.key;
    return KeyRead::key;
}
}  // namespace

int read_key(const ByteSource& source)
{
    for (;;) {
        int key = 0;
        switch (read_one_key(source, key)) {
        case KeyRead::key:
            return key;
        case KeyRead::gone:
            return -1;
        case KeyRead::interrupted:
            // Nobody can tell what came with the key (a stop, input
            // dropped, raw mode taken again in its gap): it answers
            // neither way. The source shows the prompt again before the
            // next byte, and a fresh key is read.
            break;
        }
    }
}

namespace {
bool drop_byte(void* context, int timeout_ms)
{
    const ByteSource& source = *static_cast<const ByteSource*>(context);
    unsigned char dropped = 0;
    // An interruption ends the drop: the terminal is given back next, and
    // what was typed is dropped with it.
    return source.next(source.context, timeout_ms, dropped) == InputWait::byte;
}

long long byte_clock(void* context)
{
    const ByteSource& source = *static_cast<const ByteSource*>(context);
    return source.now_ms(source.context);
}
}  // namespace

void drop_bytes_until_quiet(const ByteSource& source)
{
    ByteSource bytes = source;
    drop_until_quiet({&bytes, drop_byte, byte_clock});
}
