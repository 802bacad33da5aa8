// Which key the bytes from a terminal make (read_key), over a table of what
// terminals send: a lone character, a paste, escape sequences, Alt+key, a
// lone Esc, UTF-8 characters, and bytes that come after the gap.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "scripted_sources.h"

namespace {

struct KeyCase {
    const char* what;
    std::string bytes;
    std::vector<bool> came_in_time;  // for bytes[1..]: within the gap of the one before
    int key;
    std::size_t consumed;
};

std::vector<KeyCase> key_cases()
{
    const bool in_gap = true;
    const bool late = false;
    return {
        {"lone Y", "Y", {}, 'Y', 1},
        {"lone n", "n", {}, 'n', 1},
        {"Y, then a key after the gap", "Yn", {late}, 'Y', 1},
        {"paste that begins with Y", "Yes", {in_gap, in_gap}, 0, 2},
        {"lone Esc", "\x1b", {}, 0, 1},
        {"Esc, then Y after the gap", "\x1bY", {late}, 0, 1},
        {"Alt+Y", "\x1bY", {in_gap}, 0, 2},
        {"arrow key", "\x1b[A", {in_gap, in_gap}, 0, 3},
        {"Ctrl+arrow", "\x1b[1;5A", {in_gap, in_gap, in_gap, in_gap, in_gap}, 0, 6},
        {"F1 (SS3)", "\x1bOP", {in_gap, in_gap}, 0, 3},
        {"two-byte UTF-8", "\xc3\x9d", {in_gap}, 0, 2},
        {"three-byte UTF-8", "\xe2\x82\xac", {in_gap, in_gap}, 0, 3},
        {"four-byte UTF-8", "\xf0\x9f\x98\x80", {in_gap, in_gap, in_gap}, 0, 4},
        {"nothing ever comes", "", {}, -1, 0},
    };
}

TEST(KeyDecoding, KeysAsTerminalsSendThem)
{
    for (const KeyCase& c : key_cases()) {
        SCOPED_TRACE(c.what);
        const std::size_t count = c.bytes.size();
        std::vector<unsigned char> bytes(c.bytes.begin(), c.bytes.end());
        // came_in_time[0] is never looked at: the first byte is waited for.
        std::unique_ptr<bool[]> in_time(new bool[count + 1]());
        for (std::size_t i = 1; i < count; ++i) {
            in_time[i] = c.came_in_time[i - 1];
        }
        const DecodedKey decoded = decode_key(bytes.data(), in_time.get(), count);
        EXPECT_EQ(decoded.key, c.key);
        EXPECT_EQ(decoded.consumed, c.consumed);
    }
}

}  // namespace
