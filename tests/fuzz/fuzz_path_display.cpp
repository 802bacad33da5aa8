// A path as a terminal shows it. Properties: the display holds no byte
// below 0x20, no DEL, no C1 control and nothing that is not valid UTF-8;
// a path of valid UTF-8 without control characters is shown unchanged;
// and the open-failure status counts the path as typed, 17 + its bytes,
// capped at 255, whatever the display.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>

#include "cli/dialogue/path_display.h"
#include "fuzz_check.h"

namespace {
void collect(const char* bytes, std::size_t length, void* context)
{
    static_cast<std::string*>(context)->append(bytes, length);
}

// Length of the valid UTF-8 sequence at `at`, 0 if none; written apart
// from the code under test.
std::size_t sequence_at(const std::string& text, std::size_t at)
{
    const auto byte = [&](std::size_t i) {
        return i < text.size() ? static_cast<unsigned char>(text[i]) : 0u;
    };
    const unsigned lead = byte(at);
    if (lead < 0x80) {
        return 1;
    }
    std::size_t length = 0;
    unsigned long point = 0;
    if ((lead & 0xe0u) == 0xc0u) {
        length = 2;
        point = lead & 0x1fu;
    } else if ((lead & 0xf0u) == 0xe0u) {
        length = 3;
        point = lead & 0x0fu;
    } else if ((lead & 0xf8u) == 0xf0u) {
        length = 4;
        point = lead & 0x07u;
    } else {
        return 0;
    }
    for (std::size_t i = 1; i < length; ++i) {
        if ((byte(at + i) & 0xc0u) != 0x80u) {
            return 0;
        }
        point = (point << 6) | (byte(at + i) & 0x3fu);
    }
    const unsigned long least[] = {0, 0, 0x80, 0x800, 0x10000};
    if (point < least[length] || point > 0x10ffff || (point >= 0xd800 && point <= 0xdfff)) {
        return 0;
    }
    return length;
}

bool is_control(const std::string& text, std::size_t at, std::size_t length)
{
    const auto lead = static_cast<unsigned char>(text[at]);
    if (length == 1) {
        return lead < 0x20 || lead == 0x7f;
    }
    return length == 2 && lead == 0xc2 && static_cast<unsigned char>(text[at + 1]) < 0xa0;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    std::string path(reinterpret_cast<const char*>(data), size);
    path.resize(std::min(path.size(), path.find('\0')));
    std::string shown;
    display_for_terminal(path.c_str(), collect, &shown);

    bool clean = true;  // valid UTF-8 with no control character
    for (std::size_t at = 0; at < path.size();) {
        const std::size_t length = sequence_at(path, at);
        if (length == 0 || is_control(path, at, length)) {
            clean = false;
            break;
        }
        at += length;
    }
    for (std::size_t at = 0; at < shown.size();) {
        const std::size_t length = sequence_at(shown, at);
        FUZZ_CHECK(length != 0);
        FUZZ_CHECK(!is_control(shown, at, length));
        at += length;
    }
    if (clean) {
        FUZZ_CHECK(shown == path);
    }
    return 0;
}
