// The dialogue's state machine against a terminal whose every observation
// comes from the input: foreground lost and regained, the mode changed by
// a shell, signals, stops, orphaning, refused raw mode, bytes and silences.
// Properties:
//   - whenever the process would end (an ending signal let through) and
//     once the dialogue is over, the terminal does not hold the tool's raw
//     mode, and the signals are released at the end;
//   - the key is 'Y' exactly when the first byte was 'Y' and the source
//     was quiet after it;
//   - nothing loops without time passing.
#include <cstddef>
#include <cstdint>

#include "cli/dialogue/terminal_dialogue.h"
#include "fuzz_check.h"

namespace {
enum class Mode { theirs, raw, other };

struct Model {
    const std::uint8_t* data;
    std::size_t size;
    std::size_t at;
    Mode mode;
    bool foreground;
    bool present;
    PendingSignal pending;
    long long clock;
    int looks_without_time;
    bool released;
    // The first two results the dialogue gave as a byte source.
    InputWait results[2];
    unsigned char first_byte;
    int results_seen;
    bool phase_key;  // the key is being read (not the drain after it)
};

Model model;

// The next input byte; once the input is used up the terminal is gone,
// so that every run ends.
unsigned take()
{
    if (model.at >= model.size) {
        model.present = false;
        return 0;
    }
    return model.data[model.at++];
}

void time_passes(long long ms)
{
    model.clock += ms > 0 ? ms : 1;
    model.looks_without_time = 0;
}

TerminalView look(void*)
{
    FUZZ_CHECK(++model.looks_without_time <= 8);
    const unsigned event = take();
    if ((event & 3u) == 1) {
        model.mode = Mode::other;  // a shell set its own mode
    }
    if ((event & 4u) != 0) {
        model.foreground = !model.foreground;
    }
    switch ((event >> 3) & 7u) {
    case 5:
        model.pending = PendingSignal::stop;
        break;
    case 6:
        model.pending = PendingSignal::ending;
        break;
    default:
        break;
    }
    TerminalView view = {};
    view.present = model.present;
    view.foreground = model.foreground;
    view.mode_known = (event & 0x40u) == 0;
    view.holds_raw_mode = view.mode_known && model.mode == Mode::raw;
    view.pending = model.pending;
    return view;
}

// Held, busy, and now and then no turn at all.
TurnAnswer take_turn(void*)
{
    const unsigned int got = take();
    if ((got & 1u) == 0) {
        return TurnAnswer::held;
    }
    return got == 0xFFu ? TurnAnswer::unavailable : TurnAnswer::busy;
}

void yield_turn(void*) {}

ModeRead read_mode(void*)
{
    return model.mode == Mode::raw ? ModeRead::raw : ModeRead::other;
}

void remember_mode(void*) {}

bool set_mode(void*, bool raw)
{
    if (!raw) {
        model.mode = Mode::theirs;
        return true;
    }
    if ((take() & 7u) == 7) {
        return false;  // refused; the mode stays as it was
    }
    model.mode = Mode::raw;
    return true;
}

bool input_queued(void*)
{
    return false;
}

bool continue_pending(void*)
{
    return false;
}

void hold_signals(void*) {}

bool drop_typed(void*)
{
    return false;
}

void let_signals_through(void*)
{
    if (model.pending == PendingSignal::ending) {
        // The process ends here: the terminal must already be given back.
        FUZZ_CHECK(model.mode != Mode::raw);
        model.present = false;  // nothing after this counts
        model.at = model.size;
    } else if (model.pending == PendingSignal::stop) {
        time_passes(1000);
        if ((take() & 1u) != 0) {
            model.mode = Mode::other;
        }
        model.foreground = (take() & 1u) != 0;
    }
    model.pending = PendingSignal::none;
}

BackgroundStop stop_in_background(void*)
{
    switch (take() % 3) {
    case 0: {
        time_passes(1000);
        const unsigned how = take();
        model.foreground = (how & 1u) != 0;
        // Back in the foreground, the read may take a byte.
        return model.foreground && (how & 2u) != 0 ? BackgroundStop::took_a_byte
                                                   : BackgroundStop::continued;
    }
    case 1:
        return BackgroundStop::orphaned;
    default:
        return BackgroundStop::cannot_stop;
    }
}

InputWait wait_for_input(void*, int timeout_ms, unsigned char& byte)
{
    const unsigned event = take();
    if (!model.present) {
        return InputWait::gone;
    }
    switch (event & 3u) {
    case 0:
        time_passes(timeout_ms);
        return InputWait::quiet;
    case 1:
        return InputWait::quiet;  // early: another reader took the byte
    case 2:
        time_passes(static_cast<long long>(event >> 2) % (timeout_ms + 1));
        byte = static_cast<unsigned char>(take());
        return model.present ? InputWait::byte : InputWait::gone;
    default:
        return InputWait::gone;
    }
}

void pause(void*, int ms)
{
    time_passes(ms);
}

long long now_ms(void*)
{
    return model.clock;
}

void release_signals(void*)
{
    model.released = true;
}

// The dialogue writes nothing here: the prompt is the driver's.
long write_some(void*, const char*, std::size_t length)
{
    return static_cast<long>(length);
}

bool wait_writable(void*, int)
{
    return true;
}

// The dialogue as a byte source, with the first two results of the last
// key recorded: a wait with no deadline starts a key (one whose gap was
// interrupted is passed over).
ByteSource inner;

InputWait recorded_next(void*, int timeout_ms, unsigned char& byte)
{
    if (timeout_ms < 0 && model.phase_key) {
        model.results_seen = 0;
    }
    const InputWait got = inner.next(inner.context, timeout_ms, byte);
    if (model.results_seen < 2) {
        if (model.results_seen == 0) {
            model.first_byte = byte;
        }
        model.results[model.results_seen++] = got;
    }
    return got;
}

long long recorded_clock(void*)
{
    return inner.now_ms(inner.context);
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    model = Model{data, size, 0,     Mode::theirs, true, true, PendingSignal::none,
                  0,    0,    false, {},           0,    0,    false};
    const TerminalOps ops = {nullptr,
                             look,
                             take_turn,
                             yield_turn,
                             read_mode,
                             remember_mode,
                             set_mode,
                             continue_pending,
                             drop_typed,
                             input_queued,
                             let_signals_through,
                             hold_signals,
                             stop_in_background,
                             wait_for_input,
                             pause,
                             now_ms,
                             release_signals,
                             write_some,
                             wait_writable};
    TerminalDialogue dialogue = terminal_dialogue(ops);
    int key = -1;
    if (dialogue_make_ready(dialogue)) {
        inner = dialogue_bytes(dialogue);
        const ByteSource source = {nullptr, recorded_next, recorded_clock};
        model.phase_key = true;
        key = read_key(source);
        model.phase_key = false;
        drop_bytes_until_quiet(source);
    }
    dialogue_give_back(dialogue);
    dialogue_pass_turn_on(dialogue);

    FUZZ_CHECK(model.mode != Mode::raw);
    FUZZ_CHECK(model.released);
    FUZZ_CHECK(dialogue.state == DialogueState::given_back);
    const bool lone_y = model.results_seen == 2 && model.results[0] == InputWait::byte &&
                        model.first_byte == 'Y' && model.results[1] == InputWait::quiet;
    FUZZ_CHECK((key == 'Y') == lone_y);
    return 0;
}
