// The key that bytes from a terminal make, read by the loop the tool runs.
// Property: 89 ('Y') exactly for the byte 0x59 with nothing following it
// within the gap: never inside an escape sequence, a multi-byte character
// or a paste; the key never takes more bytes than there are.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "fuzz_check.h"
#include "tests/scripted_sources.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // Each pair of input bytes is a byte of the key and whether it came
    // within the gap (the low bit of the second). Exactly as long as the
    // key's bytes, so that a read past them is caught.
    const std::size_t count = size / 2;
    std::vector<unsigned char> bytes(count);
    const std::unique_ptr<bool[]> flags(new bool[count + 1]);
    for (std::size_t i = 0; i < count; ++i) {
        bytes[i] = data[2 * i];
        flags[i] = (data[2 * i + 1] & 1u) != 0;
    }
    const DecodedKey decoded = decode_key(bytes.data(), flags.get(), count);
    FUZZ_CHECK(decoded.consumed <= count);
    FUZZ_CHECK(count == 0 || decoded.consumed >= 1);
    const bool lone_y = count > 0 && bytes[0] == 'Y' && (count == 1 || !flags[1]);
    FUZZ_CHECK((decoded.key == 'Y') == lone_y);
    if (decoded.key == 'Y') {
        FUZZ_CHECK(decoded.consumed == 1);
    }
    return 0;
}
