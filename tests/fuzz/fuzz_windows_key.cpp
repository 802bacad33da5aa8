// What a run of Windows console input records answers: the first record
// that is an answer decides. Property: 89 only for a key-down record whose
// UTF-16 unit is L'Y' itself; never for a look-alike, a release, another
// kind of event or a lone modifier.
#include <cstddef>
#include <cstdint>

#include "cli/console_key.h"
#include "fuzz_check.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // Seven bytes a record: kind and direction, virtual key, unit (2),
    // control state (2), and a repeat count that must change nothing.
    constexpr std::size_t RECORD = 7;
    for (std::size_t at = 0; at + RECORD <= size; at += RECORD) {
        const std::uint8_t* r = data + at;
        ConsoleKeyEvent event;
        event.is_key = (r[0] & 1u) != 0;
        event.down = (r[0] & 2u) != 0;
        event.virtual_key = r[1];
        event.unit = static_cast<unsigned>(r[2] | (r[3] << 8));
        event.control_state = static_cast<unsigned long>(r[4] | (r[5] << 8));
        const int answer = console_key_answer(event);
        if (answer == NO_ANSWER) {
            continue;
        }
        if (answer == 'Y') {
            FUZZ_CHECK(event.is_key && event.down && event.unit == 0x59u);
        }
        FUZZ_CHECK(answer >= 0 && answer <= 0xffff);
        break;  // the first answer is the answer
    }
    return 0;
}
