#include "scripted_sources.h"

#include "cli/dialogue/key_decoding.h"

namespace {
// A script of bytes as a source: a byte that did not come in time reads
// as quiet, and after the last byte the source stays quiet.
struct ScriptedBytes {
    const unsigned char* bytes;
    const bool* came_in_time;
    std::size_t count;
    std::size_t used;
};

InputWait next_scripted_byte(void* context, int timeout_ms, unsigned char& byte)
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

// A script of records as a source, read the same way.
struct ScriptedEvents {
    const ConsoleKeyEvent* events;
    const bool* came_in_time;
    unsigned long count;
    unsigned long used;
};

ConsoleWait next_scripted_event(void* context, int timeout_ms, ConsoleKeyEvent& event)
{
    ScriptedEvents& script = *static_cast<ScriptedEvents*>(context);
    if (script.used == script.count) {
        return timeout_ms < 0 ? ConsoleWait::gone : ConsoleWait::quiet;
    }
    if (timeout_ms >= 0 && !script.came_in_time[script.used]) {
        return ConsoleWait::quiet;
    }
    event = script.events[script.used++];
    return ConsoleWait::event;
}

// The clock stands still: only the script says what came in time.
long long scripted_clock(void* /*context*/)
{
    return 0;
}
}  // namespace

DecodedKey decode_key(const unsigned char* bytes, const bool* came_in_time, std::size_t count)
{
    ScriptedBytes script = {bytes, came_in_time, count, 0};
    const ByteSource source = {&script, next_scripted_byte, scripted_clock};
    const int key = read_key(source);
    return {key, script.used};
}

int decode_console_key(const ConsoleKeyEvent* events, const bool* came_in_time, unsigned long count,
                       HeldKeys& held)
{
    ScriptedEvents script = {events, came_in_time, count, 0};
    const ConsoleEventSource source = {&script, next_scripted_event, scripted_clock};
    return read_fresh_key(source, held);
}
