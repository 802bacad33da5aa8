// What a run of Windows console input records answers: the first record
// that is an answer decides. Property: 89 only for a key-down record whose
// UTF-16 unit is L'Y' itself, with a repeat count; never for a look-alike,
// a release, another kind of event or a lone modifier. Read as one key
// press, the run gives 89 only when no other answering record came within
// the gap after that Y. The run is read a second time as a
// wait that began with keys held down (those of the records marked so):
// a held key answers nothing until its release has been seen, and every
// other record answers exactly as it does on its own.
#include <cstddef>
#include <cstdint>

#include "cli/dialogue/console_key.h"
#include "fuzz_check.h"
#include "tests/scripted_sources.h"

namespace {
constexpr std::size_t RECORD = 7;

// Seven bytes a record: kind, direction, a "held when the wait began" mark
// and a "came within the gap" mark, virtual key, unit (2), control state
// (2), and a repeat count.
ConsoleKeyEvent event_at(const std::uint8_t* r)
{
    ConsoleKeyEvent event;
    event.is_key = (r[0] & 1u) != 0;
    event.down = (r[0] & 2u) != 0;
    event.virtual_key = r[1];
    event.unit = static_cast<unsigned>(r[2] | (r[3] << 8));
    event.control_state = static_cast<unsigned long>(r[4] | (r[5] << 8));
    event.repeat_count = r[6];
    return event;
}

void check_answer(const ConsoleKeyEvent& event, int answer)
{
    if (answer == 'Y') {
        FUZZ_CHECK(event.is_key && event.down && event.unit == 0x59u && event.repeat_count == 1);
    }
    FUZZ_CHECK(answer == NO_ANSWER || (answer >= 0 && answer <= 0xffff));
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    for (std::size_t at = 0; at + RECORD <= size; at += RECORD) {
        const ConsoleKeyEvent event = event_at(data + at);
        const int answer = console_key_answer(event);
        check_answer(event, answer);
        if (answer != NO_ANSWER) {
            break;  // the first answer is the answer
        }
    }

    // The same records in a wait that began with the marked keys down,
    // against a model of which keys are still held.
    HeldKeys held;
    bool model[256] = {};
    for (std::size_t at = 0; at + RECORD <= size; at += RECORD) {
        if ((data[at] & 4u) != 0) {
            held.down[data[at + 1]] = true;
            model[data[at + 1]] = true;
        }
    }
    for (std::size_t at = 0; at + RECORD <= size; at += RECORD) {
        const ConsoleKeyEvent event = event_at(data + at);
        const int answer = fresh_key_answer(held, event);
        check_answer(event, answer);
        const unsigned key = event.virtual_key;
        if (event.is_key && !event.down) {
            model[key] = false;
            FUZZ_CHECK(answer == NO_ANSWER);
        } else if (event.is_key && model[key]) {
            FUZZ_CHECK(answer == NO_ANSWER);
        } else {
            FUZZ_CHECK(answer == console_key_answer(event));
        }
        if (answer != NO_ANSWER) {
            break;
        }
    }

    // The run as one key press read with the lone-key rule.
    constexpr std::size_t MOST = 64;
    ConsoleKeyEvent events[MOST];
    bool came_in_time[MOST];
    std::size_t count = 0;
    for (std::size_t at = 0; at + RECORD <= size && count < MOST; at += RECORD, ++count) {
        events[count] = event_at(data + at);
        came_in_time[count] = (data[at] & 8u) != 0;
    }
    HeldKeys none;
    const int key = decode_console_key(events, came_in_time, count, none);
    if (key == 'Y') {
        std::size_t first = 0;
        HeldKeys replay;
        while (fresh_key_answer(replay, events[first]) == NO_ANSWER) {
            ++first;
        }
        check_answer(events[first], 'Y');
        for (std::size_t i = first + 1; i < count && came_in_time[i]; ++i) {
            FUZZ_CHECK(fresh_key_answer(replay, events[i]) == NO_ANSWER);
        }
    }
    return 0;
}
