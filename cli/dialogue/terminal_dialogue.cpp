#include "cli/dialogue/terminal_dialogue.h"

#include "cli/dialogue/dialogue_timing.h"
#include "cli/dialogue/drain.h"

namespace {
// How many times the input is dropped, at most, before the prompt is
// written.
constexpr int PROMPT_DROPS = 4;

bool in_dialogue(const TerminalDialogue& dialogue)
{
    return dialogue.state == DialogueState::claiming || dialogue.state == DialogueState::ready ||
           dialogue.state == DialogueState::waiting;
}

// Drops what was typed as the terminal goes back. Within the dialogue (a
// stop, the background), those keys were the start of a burst whose rest
// may come once the copy is back at its prompt: it is waited out there
// before a key counts, as for keys typed blind.
void drop_typed_going_back(TerminalDialogue& dialogue)
{
    if (dialogue.ops.drop_typed(dialogue.ops.context) && in_dialogue(dialogue)) {
        dialogue.burst_unsettled = true;
    }
}

// Puts back the mode to give back and, with `drop`, what was typed, so
// that nothing typed at the prompt reaches the shell. False when the
// terminal refused the mode.
bool put_mode_back(TerminalDialogue& dialogue, bool drop)
{
    const bool put = dialogue.ops.set_mode(dialogue.ops.context, false);
    if (drop) {
        drop_typed_going_back(dialogue);
    }
    return put;
}

// Puts the mode back when it must be; the raw mode is no longer the
// tool's either way, and the mode to give back is learnt afresh when the
// copy next comes to the foreground. In the foreground, what was typed
// during the dialogue goes even where the mode needs no putting back (a
// shell reset it, raw mode was refused), so that none of it reaches the
// shell; in the background, input is another job's.
void give_back_mode(TerminalDialogue& dialogue, const TerminalView& view)
{
    if (must_restore_mode(dialogue.raw_taken, view)) {
        // In the background, with a mode that cannot be read, what is
        // queued may be another job's.
        (void)put_mode_back(dialogue, view.foreground || view.mode_known);
    } else if (view.present && view.foreground && dialogue.mode_made) {
        drop_typed_going_back(dialogue);
    }
    dialogue.raw_taken = false;
    dialogue.mode_remembered = false;
}

void yield_turn(TerminalDialogue& dialogue)
{
    if (dialogue.turn_held) {
        dialogue.ops.yield_turn(dialogue.ops.context);
        dialogue.turn_held = false;
    }
}

// The terminal goes to someone else (a stop, the background): the mode
// first, then the turn, so that the next copy never finds this one's raw
// mode.
void hand_over(TerminalDialogue& dialogue, const TerminalView& view)
{
    give_back_mode(dialogue, view);
    yield_turn(dialogue);
}

void end(TerminalDialogue& dialogue)
{
    if (dialogue.state != DialogueState::given_back) {
        dialogue.state = DialogueState::ended;
    }
}

bool is_over(const TerminalDialogue& dialogue)
{
    return dialogue.state == DialogueState::ended || dialogue.state == DialogueState::given_back;
}

// In the background the terminal is someone else's: the mode goes back,
// the turn goes to whoever is in front, and the copy stops as job-control
// programs do. A copy continued in the background again (bg) waits a tick
// before it stops again.
bool await_foreground(TerminalDialogue& dialogue, const TerminalView& view)
{
    hand_over(dialogue, view);
    if (dialogue.was_background) {
        dialogue.ops.pause(dialogue.ops.context, BACKGROUND_TICK_MS);
    }
    dialogue.was_background = true;
    const BackgroundStop stop = dialogue.ops.stop_in_background(dialogue.ops.context);
    dialogue.ops.hold_signals(dialogue.ops.context);
    switch (stop) {
    case BackgroundStop::orphaned:
        return false;
    case BackgroundStop::cannot_stop:
        dialogue.ops.pause(dialogue.ops.context, BACKGROUND_TICK_MS);
        return true;
    case BackgroundStop::took_a_byte:
        // Read once back in the foreground: the byte was typed blind, and
        // the rest of its burst goes with it before a key counts.
        dialogue.burst_unsettled = true;
        return true;
    case BackgroundStop::continued:
        return true;
    }
    return true;
}

// One wait of the drop of keys typed blind, and what it found.
struct BlindDrop {
    TerminalDialogue* dialogue;
    InputWait last;
};

// A wait that ends early with nothing (another reader took a byte) is no
// quiet gap: the rest of the gap is slept, and what came meanwhile dropped.
bool drop_blind_arrival(void* context, int timeout_ms)
{
    BlindDrop& drop = *static_cast<BlindDrop*>(context);
    const TerminalOps& ops = drop.dialogue->ops;
    unsigned char dropped = 0;
    const long long start = ops.now_ms(ops.context);
    drop.last = ops.wait_for_input(ops.context, timeout_ms, dropped);
    const long long waited = ops.now_ms(ops.context) - start;
    if (drop.last == InputWait::quiet && waited < timeout_ms) {
        ops.pause(ops.context, timeout_ms - static_cast<int>(waited));
        if (ops.drop_typed(ops.context)) {
            drop.last = InputWait::byte;
        }
    }
    return drop.last == InputWait::byte;
}

long long blind_drop_clock(void* context)
{
    const BlindDrop& drop = *static_cast<BlindDrop*>(context);
    return drop.dialogue->ops.now_ms(drop.dialogue->ops.context);
}

// Keys typed while nothing could be seen are dropped, and with them the
// rest of their burst: whatever follows within the key gap (a paste the
// drop cut in two), however late the tool looks. A burst whose end could
// not be seen (the terminal could not be read for a moment) stays
// unsettled, and is waited out before a key is read. True when anything
// was queued.
bool drop_typed_blind(TerminalDialogue& dialogue)
{
    const TerminalOps& ops = dialogue.ops;
    const bool queued = ops.drop_typed(ops.context);
    if (!queued && !dialogue.burst_unsettled) {
        return false;
    }
    dialogue.burst_unsettled = true;
    BlindDrop drop = {&dialogue, InputWait::byte};
    drop_until_quiet_for({&drop, drop_blind_arrival, blind_drop_clock}, KEY_SEQUENCE_GAP_MS);
    switch (drop.last) {
    case InputWait::quiet:
    case InputWait::byte:  // a stuck key: given up on, as the drain does
        dialogue.burst_unsettled = false;
        break;
    case InputWait::gone:
        end(dialogue);  // no key can come: the dialogue never waits on it again
        break;
    case InputWait::interrupted:
        break;
    }
    return queued;
}

// A copy stopped by a signal that cannot be held (SIGSTOP) and continued:
// whoever had the terminal meanwhile may have set a mode of their own. If
// the terminal no longer holds the tool's raw mode, that mode is the one
// this copy found on coming back, and the one to give back. A mode that
// cannot be read may still be the tool's raw mode: it is put back at the
// give-back. Either way the screen was someone else's and keys may have
// been typed blind: they are dropped, and the prompt is shown again.
void note_continued(TerminalDialogue& dialogue, const TerminalView& view)
{
    ++dialogue.disturbances;
    if (view.mode_known && !view.holds_raw_mode && !view.holds_part_of_raw) {
        dialogue.raw_taken = false;
        dialogue.mode_remembered = false;
    }
    if (in_dialogue(dialogue) && view.present) {
        // In the background, what is queued is another job's: it is left
        // alone, and the copy drops what was typed blind once back.
        if (view.foreground) {
            drop_typed_blind(dialogue);
        }
        dialogue.prompt_owed = dialogue.prompt != nullptr;
    }
}

enum class RawTake { taken, refused, look_again };

// Sets the tool's raw mode, made from the mode to give back. That mode is
// the one the terminal has as the copy comes to the foreground; a mode
// another program sets while the copy is in the foreground is not. A copy
// continued after SIGSTOP a moment ago, before a look has seen it, finds a
// mode set while it was stopped. The mode is read back, since a terminal
// may take part of a mode and report success. A terminal that refuses raw
// mode, or whose mode cannot be read back, ends the dialogue, and the
// give-back puts its mode back as a look then finds it (never over a mode
// another job set meanwhile); a copy stopped meanwhile looks again.
RawTake take_raw_mode(TerminalDialogue& dialogue)
{
    const TerminalOps& ops = dialogue.ops;
    const ModeRead found = ops.read_mode(ops.context);
    if (found == ModeRead::unreadable) {
        return RawTake::refused;
    }
    if (found == ModeRead::raw && dialogue.mode_made) {
        // Still the tool's own raw mode (a look that could not read it):
        // taken already, and nothing typed since is dropped.
        dialogue.raw_taken = true;
        return RawTake::taken;
    }
    // What a set of raw mode left is never a mode to give back.
    if (found == ModeRead::other &&
        (!dialogue.mode_remembered || !dialogue.mode_made || ops.continue_pending(ops.context))) {
        ops.remember_mode(ops.context);
        dialogue.mode_made = true;
        dialogue.mode_remembered = true;  // for this stay, whether raw mode is taken or not
    }
    if (!ops.set_mode(ops.context, true)) {
        return ops.continue_pending(ops.context) ? RawTake::look_again : RawTake::refused;
    }
    dialogue.raw_taken = true;  // perhaps in part: the give-back puts the mode back
    const ModeRead back = ops.read_mode(ops.context);
    if (back == ModeRead::raw) {
        return RawTake::taken;
    }
    if (back == ModeRead::unreadable) {
        // What the set left is unknown, and could not be told from a mode
        // someone else sets later: it is put back now.
        dialogue.raw_taken = !put_mode_back(dialogue, true);
    }
    return ops.continue_pending(ops.context) ? RawTake::look_again : RawTake::refused;
}

// Looks and acts until the terminal is ready for a read (true) or the
// dialogue has ended (false).
bool settle(TerminalDialogue& dialogue)
{
    while (!is_over(dialogue)) {
        const TerminalView view = dialogue.ops.look(dialogue.ops.context);
        if (view.continued) {
            note_continued(dialogue, view);
            continue;  // the drop took time: look again
        }
        const TerminalStep step = next_terminal_step(view, dialogue.turn_held);
        if (step != TerminalStep::await_foreground) {
            dialogue.was_background = false;
        }
        if (step != TerminalStep::proceed) {
            ++dialogue.disturbances;
        }
        switch (step) {
        case TerminalStep::end:
            end(dialogue);
            return false;
        case TerminalStep::let_signals_through:
            hand_over(dialogue, view);
            dialogue.ops.let_signals_through(dialogue.ops.context);
            dialogue.ops.hold_signals(dialogue.ops.context);
            break;
        case TerminalStep::await_foreground:
            if (!await_foreground(dialogue, view)) {
                end(dialogue);
                return false;
            }
            break;
        case TerminalStep::take_turn:
            switch (dialogue.ops.take_turn(dialogue.ops.context)) {
            case TurnAnswer::held:
                dialogue.turn_held = true;
                break;
            case TurnAnswer::busy:
                dialogue.ops.pause(dialogue.ops.context, BACKGROUND_TICK_MS);
                break;
            case TurnAnswer::unavailable:
                dialogue.no_turn = true;
                end(dialogue);
                return false;
            }
            break;
        case TerminalStep::take_raw_mode:
            switch (take_raw_mode(dialogue)) {
            case RawTake::refused:
                end(dialogue);
                return false;
            case RawTake::look_again:
                continue;
            case RawTake::taken:
                break;
            }
            dialogue.mode_remembered = true;
            drop_typed_blind(dialogue);  // only a key pressed from now on answers
            // What was on the screen may be gone (a stop, a shell), and
            // what was typed is: the prompt is shown again.
            dialogue.prompt_owed = dialogue.prompt != nullptr;
            return true;
        case TerminalStep::proceed:
            return true;
        }
    }
    return false;
}

// Writes all of `bytes`, a part at a time where the terminal takes only
// part, and waits while it takes nothing (output paused, a slow terminal);
// `waited`, when given, tells whether it took more than one write.
bool write_all(TerminalDialogue& dialogue, const char* bytes, std::size_t length,
               bool* waited = nullptr)
{
    const TerminalOps& ops = dialogue.ops;
    while (length > 0) {
        const long written = ops.write_some(ops.context, bytes, length);
        if (written < 0) {
            return false;
        }
        if (written > 0) {
            bytes += written;
            length -= static_cast<std::size_t>(written);
            // Taken in part: what is typed before the rest is out was
            // typed with the text not whole on the screen.
            if (length > 0 && waited != nullptr) {
                *waited = true;
            }
            continue;
        }
        if (waited != nullptr) {
            *waited = true;
        }
        if (!ops.wait_writable(ops.context, SIGNAL_TICK_MS)) {
            return false;
        }
        // Signals that came meanwhile are acted on as at the prompt.
        if (in_dialogue(dialogue) && !dialogue_make_ready(dialogue)) {
            return false;
        }
    }
    return true;
}

// Writes the prompt until it has been written whole since raw mode was
// last taken. A key pressed before the prompt was whole on the screen was
// typed blind: it is dropped before the prompt is written, and, when
// it took more than one write (paused output, a write taken in part),
// once it is out. A byte that came after the
// drop is seen queued just before the write, and dropped in turn (a few
// times at most: a stuck key must not keep the prompt from showing).
bool show_owed_prompt(TerminalDialogue& dialogue)
{
    static const char line_break[] = "\n";
    while (dialogue.prompt_owed) {
        dialogue.prompt_owed = false;
        // Shown again, the prompt starts on a line of its own, never after
        // its own last words or a shell's.
        if (dialogue.prompt_shown && !write_all(dialogue, line_break, sizeof line_break - 1)) {
            return false;
        }
        drop_typed_blind(dialogue);
        for (int drops = 1; drops < PROMPT_DROPS && !is_over(dialogue) &&
                            dialogue.ops.input_queued(dialogue.ops.context);
             ++drops) {
            drop_typed_blind(dialogue);
        }
        bool waited = false;
        if (!write_all(dialogue, dialogue.prompt, dialogue.prompt_length, &waited)) {
            return false;
        }
        dialogue.prompt_shown = true;
        if (waited) {
            drop_typed_blind(dialogue);
        }
    }
    return true;
}

// The gap after a byte was interrupted: nobody can tell what came with
// that byte, so the rest of its burst is waited out, as for keys typed
// blind, before a key counts.
InputWait gap_interrupted(TerminalDialogue& dialogue)
{
    dialogue.burst_unsettled = true;
    return InputWait::interrupted;
}

InputWait next_byte(void* context, int timeout_ms, unsigned char& byte)
{
    TerminalDialogue& dialogue = *static_cast<TerminalDialogue*>(context);
    const TerminalOps& ops = dialogue.ops;
    const long long deadline = timeout_ms < 0 ? -1 : ops.now_ms(ops.context) + timeout_ms;
    const unsigned long disturbances = dialogue.disturbances;
    for (;;) {
        if (!settle(dialogue)) {
            return InputWait::gone;
        }
        if (!show_owed_prompt(dialogue)) {
            end(dialogue);
            return InputWait::gone;
        }
        if (dialogue.burst_unsettled) {
            drop_typed_blind(dialogue);
            continue;
        }
        dialogue.state = DialogueState::waiting;
        if (timeout_ms >= 0 && dialogue.disturbances != disturbances) {
            return gap_interrupted(dialogue);
        }
        int wait = SIGNAL_TICK_MS;
        const long long start = ops.now_ms(ops.context);
        const bool last_look = deadline >= 0 && deadline - start <= 0;
        if (last_look) {
            wait = 0;  // the gap is over: only what is queued already counts
        } else if (deadline >= 0 && deadline - start < wait) {
            wait = static_cast<int>(deadline - start);
        }
        const InputWait got = ops.wait_for_input(ops.context, wait, byte);
        if (got == InputWait::byte) {
            // A byte read just after a stop the copy could not hold
            // (SIGSTOP) may have been typed while it was stopped, the screen
            // someone else's: with a continue seen now, it was typed blind,
            // and goes with the rest of its burst before the prompt is
            // shown again.
            const TerminalView after = ops.look(ops.context);
            if (after.continued) {
                dialogue.burst_unsettled = true;  // the byte is dropped: its burst with it
                note_continued(dialogue, after);
                if (timeout_ms >= 0) {
                    return gap_interrupted(dialogue);
                }
                continue;
            }
            if (after.present && !after.foreground) {
                // Sent to the background since the read: this look saw
                // it, so the terminal is handed over now, as at any look
                // in the background (the mode the copy finds on coming
                // back is the one to give back), and the byte goes with
                // the rest of its burst, its gap broken.
                ++dialogue.disturbances;
                dialogue.burst_unsettled = true;
                hand_over(dialogue, after);
                if (timeout_ms >= 0) {
                    return gap_interrupted(dialogue);
                }
                continue;
            }
            return got;
        }
        if (got == InputWait::gone) {
            end(dialogue);
            return got;
        }
        if (got == InputWait::interrupted) {
            // The terminal could not be read (the foreground was lost):
            // what is queued cannot be known, and the next look tells.
            ++dialogue.disturbances;
            if (timeout_ms >= 0) {
                return gap_interrupted(dialogue);
            }
            // Without a deadline the rest of the tick is slept below, as
            // after a wait that ended early.
        } else if (last_look) {
            // Quiet to the end of the gap, unless the copy was stopped or
            // the terminal changed hands meanwhile: one more look tells.
            if (!settle(dialogue)) {
                return InputWait::gone;
            }
            return dialogue.disturbances != disturbances ? gap_interrupted(dialogue)
                                                         : InputWait::quiet;
        }
        // Nothing came, perhaps early (another reader took the byte): the
        // rest of the tick is slept, so that no wait turns into a spin.
        const long long waited = ops.now_ms(ops.context) - start;
        if (waited < wait) {
            ops.pause(ops.context, wait - static_cast<int>(waited));
        }
    }
}

long long dialogue_clock(void* context)
{
    const TerminalDialogue& dialogue = *static_cast<TerminalDialogue*>(context);
    return dialogue.ops.now_ms(dialogue.ops.context);
}
}  // namespace

TerminalDialogue terminal_dialogue(const TerminalOps& ops)
{
    TerminalDialogue dialogue = {};
    dialogue.ops = ops;
    dialogue.state = DialogueState::claiming;
    return dialogue;
}

TerminalStep next_terminal_step(const TerminalView& view, bool turn_held)
{
    if (!view.present) {
        return TerminalStep::end;
    }
    if (view.pending != PendingSignal::none) {
        return TerminalStep::let_signals_through;
    }
    if (!view.foreground) {
        return TerminalStep::await_foreground;
    }
    if (!turn_held) {
        return TerminalStep::take_turn;
    }
    if (!view.mode_known || !view.holds_raw_mode) {
        return TerminalStep::take_raw_mode;
    }
    return TerminalStep::proceed;
}

bool must_restore_mode(bool raw_taken, const TerminalView& view)
{
    return raw_taken &&
           (view.foreground || !view.mode_known || view.holds_raw_mode || view.holds_part_of_raw);
}

bool dialogue_make_ready(TerminalDialogue& dialogue)
{
    if (!settle(dialogue)) {
        return false;
    }
    dialogue.state = DialogueState::ready;
    return true;
}

bool dialogue_show_prompt(TerminalDialogue& dialogue, const char* prompt, std::size_t length)
{
    dialogue.prompt = prompt;
    dialogue.prompt_length = length;
    dialogue.prompt_owed = true;
    return show_owed_prompt(dialogue);
}

ByteSource dialogue_bytes(TerminalDialogue& dialogue)
{
    return {&dialogue, next_byte, dialogue_clock};
}

bool dialogue_write(TerminalDialogue& dialogue, const char* bytes, std::size_t length)
{
    return write_all(dialogue, bytes, length);
}

void dialogue_give_back(TerminalDialogue& dialogue)
{
    if (dialogue.state == DialogueState::given_back) {
        return;
    }
    end(dialogue);  // nothing more is read: a continue seen now drops nothing
    if (dialogue.raw_taken || dialogue.mode_made) {
        const TerminalView view = dialogue.ops.look(dialogue.ops.context);
        if (view.continued) {
            note_continued(dialogue, view);
        }
        give_back_mode(dialogue, view);
    }
    dialogue.state = DialogueState::given_back;
    dialogue.ops.release_signals(dialogue.ops.context);
}

void dialogue_pass_turn_on(TerminalDialogue& dialogue)
{
    yield_turn(dialogue);
}
