// UTF-16 names and the tool's 8-bit text. Properties: every sequence of
// UTF-16 units converts and converts back exactly, and counts one
// character per code point (a lone surrogate is one); 8-bit text that
// converts to UTF-16 converts back to the same bytes (nothing else is
// accepted); a buffer too small is refused, never overrun.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "fuzz_check.h"
#include "trailer/utf16_text.h"

namespace {
std::size_t independent_code_points(const std::vector<char16_t>& units)
{
    std::size_t count = 0;
    for (std::size_t i = 0; i < units.size(); ++i) {
        const bool high = units[i] >= 0xd800 && units[i] <= 0xdbff;
        const bool low_next =
            i + 1 < units.size() && units[i + 1] >= 0xdc00 && units[i + 1] <= 0xdfff;
        if (high && low_next) {
            ++i;
        }
        ++count;
    }
    return count;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // UTF-16 units from the input, no NUL among them.
    std::vector<char16_t> units;
    for (std::size_t i = 0; i + 1 < size; i += 2) {
        const auto unit = static_cast<char16_t>(data[i] | (data[i + 1] << 8));
        if (unit != 0) {
            units.push_back(unit);
        }
    }
    std::vector<char16_t> wide(units);
    wide.push_back(0);
    std::vector<char> text(units.size() * 3 + 1);
    std::size_t length = 0;
    FUZZ_CHECK(utf16_to_8bit(wide.data(), text.data(), text.size(), length));
    FUZZ_CHECK(code_points(text.data()) == independent_code_points(units));
    std::vector<char16_t> back(units.size() + 1);
    std::size_t back_length = 0;
    FUZZ_CHECK(utf8_to_utf16(text.data(), back.data(), back.size(), back_length));
    FUZZ_CHECK(back_length == units.size());
    FUZZ_CHECK(std::equal(units.begin(), units.end(), back.begin()));
    // Exactly the room needed, and one less: the smaller is refused.
    if (length > 0) {
        std::vector<char> tight(length);
        std::size_t ignored = 0;
        FUZZ_CHECK(!utf16_to_8bit(wide.data(), tight.data(), tight.size(), ignored));
    }

    // The input as 8-bit text: accepted only if it comes back the same.
    std::vector<char> raw(data, data + size);
    raw.push_back('\0');
    std::vector<char16_t> converted(size + 1);
    std::size_t converted_length = 0;
    if (utf8_to_utf16(raw.data(), converted.data(), converted.size(), converted_length)) {
        std::vector<char> again(converted_length * 3 + 1);
        std::size_t again_length = 0;
        FUZZ_CHECK(utf16_to_8bit(converted.data(), again.data(), again.size(), again_length));
        FUZZ_CHECK(std::strcmp(again.data(), raw.data()) == 0);
    }
    return 0;
}
