#include "cli/dialogue/path_display.h"

namespace {
// The length of the valid UTF-8 sequence that starts at `text`, or 0 when
// it starts no valid sequence (a stray continuation byte, an overlong
// form, a surrogate, past U+10FFFF, or cut short).
std::size_t utf8_sequence_length(const unsigned char* text)
{
    const unsigned char lead = text[0];
    std::size_t length = 0;
    unsigned char low = 0x80;  // the range of the first continuation byte
    unsigned char high = 0xbf;
    if (lead >= 0xc2 && lead <= 0xdf) {
        length = 2;
    } else if (lead >= 0xe0 && lead <= 0xef) {
        length = 3;
        low = lead == 0xe0 ? 0xa0 : 0x80;   // no overlong form
        high = lead == 0xed ? 0x9f : 0xbf;  // no surrogate
    } else if (lead >= 0xf0 && lead <= 0xf4) {
        length = 4;
        low = lead == 0xf0 ? 0x90 : 0x80;   // no overlong form
        high = lead == 0xf4 ? 0x8f : 0xbf;  // nothing past U+10FFFF
    } else {
        return 0;
    }
    if (text[1] < low || text[1] > high) {
        return 0;
    }
    for (std::size_t i = 2; i < length; ++i) {
        if (text[i] < 0x80 || text[i] > 0xbf) {
            return 0;
        }
    }
    return length;
}

bool is_c1_control(const unsigned char* text, std::size_t length)
{
    return length == 2 && text[0] == 0xc2 && text[1] <= 0x9f;
}

void emit_escaped(unsigned char byte, DisplaySink sink, void* context)
{
    constexpr char HEX[] = "0123456789abcdef";
    const char escape[4] = {'\\', 'x', HEX[byte >> 4], HEX[byte & 0x0f]};
    sink(escape, sizeof escape, context);
}
}  // namespace

void display_for_terminal(const char* path, DisplaySink sink, void* context)
{
    const auto* text = reinterpret_cast<const unsigned char*>(path);
    std::size_t shown = 0;  // start of the run of bytes passed unchanged
    std::size_t at = 0;
    const auto flush_run = [&] {
        if (at > shown) {
            sink(path + shown, at - shown, context);
        }
    };
    while (text[at] != '\0') {
        const unsigned char byte = text[at];
        if (byte >= 0x20 && byte < 0x7f) {
            ++at;
            continue;
        }
        const std::size_t length = byte >= 0x80 ? utf8_sequence_length(text + at) : 0;
        if (length != 0 && !is_c1_control(text + at, length)) {
            at += length;
            continue;
        }
        // A control character, or a byte that starts no valid character:
        // each of its bytes is escaped.
        flush_run();
        const std::size_t bad = length != 0 ? length : 1;
        for (std::size_t i = 0; i < bad; ++i) {
            emit_escaped(text[at + i], sink, context);
        }
        at += bad;
        shown = at;
    }
    flush_run();
}
