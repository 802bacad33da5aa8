// The key that bytes from a terminal make. Property: 89 ('Y') only for the
// byte 0x59 on its own, never inside an escape sequence or a multi-byte
// character; the key never takes more bytes than there are.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "cli/key_decoding.h"
#include "fuzz_check.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // Each byte of the input pairs a byte of the key with whether it came
    // within the gap: the low bit of the next input byte.
    std::vector<unsigned char> bytes;
    std::vector<char> in_time;
    for (std::size_t i = 0; i + 1 < size; i += 2) {
        bytes.push_back(data[i]);
        in_time.push_back(static_cast<char>(data[i + 1] & 1u));
    }
    bool flags[4096];
    const std::size_t count = bytes.size() < 4096 ? bytes.size() : 4096;
    for (std::size_t i = 0; i < count; ++i) {
        flags[i] = in_time[i] != 0;
    }
    const DecodedKey decoded = decode_key(bytes.data(), flags, count);
    FUZZ_CHECK(decoded.consumed <= count);
    FUZZ_CHECK(count == 0 || decoded.consumed >= 1);
    if (decoded.key == 'Y') {
        FUZZ_CHECK(decoded.consumed == 1 && bytes[0] == 'Y');
    }
    if (count > 0 && bytes[0] == 'Y') {
        FUZZ_CHECK(decoded.key == 'Y' && decoded.consumed == 1);
    }
    return 0;
}
