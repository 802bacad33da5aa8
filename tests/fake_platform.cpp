/*
 * Implements the platform's volume and console calls on the shared globals fake_volume and
 * fake_key, so a driver test sets fields first and reads the counters afterwards. The volume calls
 * move bytes through an in-memory vector at one shared position, while the console calls collect
 * what is shown and return scripted answers.
 */
#include "fake_platform.h"

#include <cstring>

#include "cli/console.h"
#include "trailer/volume_file.h"

FakeVolume fake_volume;
FakeKey fake_key;

bool volume_open(const char* path)
{
    ++fake_volume.open_calls;
    fake_volume.opened_path = path;
    // A missing file still counts the call and records the path, but stays closed and reports
    // failure.
    fake_volume.is_open = fake_volume.exists;
    fake_volume.position = 0;
    return fake_volume.exists;
}

VolumeStreams volume_as_standard_streams(const char* path)
{
    if (!fake_volume.exists || path == nullptr) {
        return {};
    }
    return {fake_volume.is_standard_output, fake_volume.is_standard_error};
}

std::int64_t volume_seek(std::int64_t offset, SeekFrom origin)
{
    FakeVolume& v = fake_volume;
    ++v.seek_calls;
    // Injected changes apply before the seek itself, counted from 1, so a seek that grows the file
    // and is also set to fail still grows it.
    if (v.seek_calls == v.grow_before_seek_call) {
        v.bytes.resize(v.bytes.size() + v.grow_by, 0);
    }
    if (v.seek_calls == v.change_before_seek_call) {
        // Flips the byte 1000 bytes before the end, keeping the size unchanged.
        v.bytes[v.bytes.size() - 1000] ^= 0xFF;
    }
    if (v.seek_calls == v.fail_seek_call) {
        return -1;
    }
    // Any origin but end is taken from the current position. Example: with 8 bytes, seeking -4
    // from the end gives 4, while seeking -9 from there fails and leaves the position as it was.
    const std::int64_t base =
        origin == SeekFrom::end ? static_cast<std::int64_t>(v.bytes.size()) : v.position;
    if (base + offset < 0) {
        return -1;
    }
    v.position = base + offset;
    return v.position;
}

namespace {
std::int64_t transfer_size(std::int64_t injected, std::size_t asked)
{
    // -2 moves the whole request. Any other injected value is returned unchanged, so read_result
    // 100 with 2048 asked copies 100 bytes, and zero or a negative value moves nothing.
    return injected == -2 ? static_cast<std::int64_t>(asked) : injected;
}
}  // namespace

std::int64_t volume_read(unsigned char* buffer, std::size_t size)
{
    FakeVolume& v = fake_volume;
    ++v.read_calls;
    const std::int64_t n = transfer_size(v.read_result, size);
    if (n > 0) {
        std::memcpy(buffer, v.bytes.data() + v.position, static_cast<std::size_t>(n));
        v.position += n;
    }
    return n;
}

std::int64_t volume_write(const unsigned char* buffer, std::size_t size)
{
    FakeVolume& v = fake_volume;
    ++v.write_calls;
    const std::int64_t n = transfer_size(v.write_result, size);
    if (n > 0) {
        std::memcpy(v.bytes.data() + v.position, buffer, static_cast<std::size_t>(n));
        v.position += n;
    }
    return n;
}

bool volume_still_named()
{
    return fake_volume.still_named;
}

bool volume_flush()
{
    ++fake_volume.flush_calls;
    return !fake_volume.flush_fails;
}

int volume_close()
{
    ++fake_volume.close_calls;
    fake_volume.is_open = false;
    return fake_volume.close_fails ? -1 : 0;
}

int read_confirmation_key()
{
    ++fake_key.calls;
    return fake_key.answer;
}

bool standard_output_is_console()
{
    return fake_key.output_is_console;
}

bool show_on_console(const char* text)
{
    // Text accumulates across calls, so a test sees the whole console transcript, including text
    // shown while console_refuses is set.
    fake_key.shown += text;
    return !fake_key.console_refuses;
}

bool show_on_console(const char* bytes, std::size_t length)
{
    fake_key.shown.append(bytes, length);
    return !fake_key.console_refuses;
}

bool show_prompt_on_console(const char* prompt)
{
    return show_on_console(prompt);
}

ConsoleClaim claim_console()
{
    ++fake_key.claims;
    // no_console is checked first, so it wins over claim_fails when both are set.
    if (fake_key.no_console) {
        return ConsoleClaim::nobody_can_answer;
    }
    return fake_key.claim_fails ? ConsoleClaim::failed : ConsoleClaim::ready;
}

const char* nobody_can_answer_advice()
{
    return "why, and what to do\n";
}

const char* no_answer_reason()
{
    return fake_key.no_answer_reason;
}

void pass_console_turn_on()
{
    ++fake_key.turns_passed_on;
}

void release_console()
{
    ++fake_key.releases;
}
