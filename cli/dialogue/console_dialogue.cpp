#include "cli/dialogue/console_dialogue.h"

#include "cli/dialogue/console_turn.h"
#include "cli/dialogue/dialogue_timing.h"
#include "cli/dialogue/drain.h"

namespace {
bool is_over(const ConsoleDialogue& dialogue)
{
    return dialogue.state == ConsoleState::ended || dialogue.state == ConsoleState::given_back;
}

void end(ConsoleDialogue& dialogue)
{
    if (dialogue.state != ConsoleState::given_back) {
        dialogue.state = ConsoleState::ended;
    }
}

void end_as_unanswerable(ConsoleDialogue& dialogue)
{
    dialogue.nobody_can_answer = true;
    end(dialogue);
}

// Whether someone can answer now; the first look also notes who shares
// the console.
bool someone_can_answer(ConsoleDialogue& dialogue, ConsoleLook& look)
{
    look = dialogue.ops.look(dialogue.ops.context);
    if (!dialogue.company_known) {
        dialogue.company = look.company;
        dialogue.company_known = true;
    }
    return console_answerable(look, dialogue.company);
}

// Works out the mode to give back from the mode the input has now. Under
// the lock.
void learn_mode(ConsoleDialogue& dialogue)
{
    unsigned long found = 0;
    if (dialogue.ops.read_mode(dialogue.ops.context, found)) {
        dialogue.mode_found = found;
        dialogue.mode_to_give_back = console_mode_to_give_back(found, dialogue.turn_abandoned);
        dialogue.mode_known = true;
    }
}

// Puts the mode to give back where the tool set its raw mode, or found the
// console unusable (left raw by a copy that was killed). Under the lock.
void give_back_mode(ConsoleDialogue& dialogue)
{
    if (dialogue.input_open && dialogue.mode_known &&
        (dialogue.raw_set || dialogue.mode_to_give_back != dialogue.mode_found)) {
        (void)dialogue.ops.set_mode(dialogue.ops.context, dialogue.mode_to_give_back);
    }
    dialogue.raw_set = false;
}

// Every step that changes the input's handle or mode is taken under the
// lock, and only while no Ctrl event has ended the dialogue.
void hold(ConsoleDialogue& dialogue)
{
    dialogue.ops.hold_ctrl_events(dialogue.ops.context);
}

void let_in(ConsoleDialogue& dialogue)
{
    dialogue.ops.let_ctrl_events_in(dialogue.ops.context);
}

bool open_input(ConsoleDialogue& dialogue)
{
    hold(dialogue);
    if (!is_over(dialogue) && !dialogue.input_open) {
        dialogue.input_open = dialogue.ops.open_input(dialogue.ops.context);
    }
    const bool open = dialogue.input_open && !is_over(dialogue);
    let_in(dialogue);
    return open;
}

bool learn_mode_locked(ConsoleDialogue& dialogue)
{
    hold(dialogue);
    if (!is_over(dialogue) && !dialogue.mode_known) {
        learn_mode(dialogue);
    }
    const bool known = dialogue.mode_known && !is_over(dialogue);
    let_in(dialogue);
    return known;
}

bool set_raw_mode(ConsoleDialogue& dialogue)
{
    hold(dialogue);
    if (!is_over(dialogue) && !dialogue.raw_set) {
        dialogue.raw_set = dialogue.ops.set_mode(dialogue.ops.context,
                                                 dialogue.mode_found & ~CONSOLE_COOKED_INPUT);
    }
    const bool raw = dialogue.raw_set && !is_over(dialogue);
    let_in(dialogue);
    return raw;
}

bool drop_arrivals(void* context, int timeout_ms)
{
    const ConsoleDialogue& dialogue = *static_cast<ConsoleDialogue*>(context);
    return dialogue.ops.drop_arrivals(dialogue.ops.context, timeout_ms);
}

long long dialogue_clock(void* context)
{
    const ConsoleDialogue& dialogue = *static_cast<ConsoleDialogue*>(context);
    return dialogue.ops.now_ms(dialogue.ops.context);
}

// Before the prompt: what was typed ahead of it (and, under Wine, what the
// terminal still holds); after the answer: what came with it (the rest of
// a paste, auto-repeat, the other half of a surrogate pair). What is still
// queued when the bound ends the wait goes too.
void drain(ConsoleDialogue& dialogue)
{
    drop_until_quiet({&dialogue, drop_arrivals, dialogue_clock});
    dialogue.ops.drop_queued(dialogue.ops.context);
}

// The prompt on the buffer on display. Just before it is written, what
// was typed is dropped and the keys down are noted: a key pressed once it
// is out is the answer, however soon, and a key held since before it is no
// answer until released. Shown `again` (its buffer had left the display),
// the rest of the burst goes too: whatever follows within the key gap
// (a press made while the earlier prompt was on display may have been cut
// from it), and a key of it still down is no answer until released.
bool show_prompt(ConsoleDialogue& dialogue, bool again)
{
    const ConsoleOps& ops = dialogue.ops;
    ops.drop_queued(ops.context);
    ops.note_held_keys(ops.context, dialogue.held);
    if (!ops.show_prompt(ops.context, dialogue.prompt, dialogue.prompt_length)) {
        return false;
    }
    if (again) {
        drop_until_quiet_for({&dialogue, drop_arrivals, dialogue_clock}, KEY_SEQUENCE_GAP_MS);
        ops.note_held_keys(ops.context, dialogue.held);  // the keys of the dropped burst
    }
    return true;
}

enum class Asking { on, shown_again, over };

// A look between waits: the dialogue goes on, the prompt had to be shown
// again (its buffer left the display), or it is over. Within a key's gap
// a prompt that left the display ends the key: it is no answer.
Asking keep_asking(ConsoleDialogue& dialogue, bool in_gap)
{
    if (is_over(dialogue)) {
        return Asking::over;
    }
    ConsoleLook look;
    if (!someone_can_answer(dialogue, look)) {
        end_as_unanswerable(dialogue);
        return Asking::over;
    }
    if (look.prompt_on_display) {
        return Asking::on;
    }
    if (in_gap || !show_prompt(dialogue, true)) {
        return Asking::over;
    }
    return Asking::shown_again;
}

// Whether a key that answers is queued already as the key is decided: it
// may have come within the gap, and was only read late (the copy was not
// scheduled for a while). Records carry no time, so it counts as one.
bool other_key_queued(ConsoleDialogue& dialogue)
{
    const ConsoleOps& ops = dialogue.ops;
    ConsoleKeyEvent event;
    while (!is_over(dialogue) && ops.next_record(ops.context, 0, event) == ConsoleWait::event) {
        if (fresh_key_answer(dialogue.held, event) != NO_ANSWER) {
            return true;
        }
    }
    return false;
}

// The dialogue's records, a tick at a time, with a look at the console
// before each wait for a key. Within a key's gap nothing is looked at, so
// that the gap is timed from the record itself; the look that follows the
// gap (console_dialogue_read_key) tells whether the prompt was still on
// display and someone could still answer.
ConsoleWait next_record(void* context, int timeout_ms, ConsoleKeyEvent& event)
{
    ConsoleDialogue& dialogue = *static_cast<ConsoleDialogue*>(context);
    const ConsoleOps& ops = dialogue.ops;
    const bool in_gap = timeout_ms >= 0;
    const long long deadline = in_gap ? ops.now_ms(ops.context) + timeout_ms : -1;
    for (;;) {
        if (is_over(dialogue)) {
            return ConsoleWait::gone;
        }
        if (in_gap && deadline - ops.now_ms(ops.context) <= 0) {
            return ConsoleWait::quiet;
        }
        if (!in_gap && keep_asking(dialogue, false) == Asking::over) {
            return ConsoleWait::gone;
        }
        const long long start = ops.now_ms(ops.context);
        int wait = CONSOLE_LOOK_TICK_MS;
        if (in_gap) {
            const long long left = deadline - start;
            wait = left <= 0 ? 0 : left < wait ? static_cast<int>(left) : wait;
        }
        dialogue.state = ConsoleState::waiting;
        const ConsoleWait got = ops.next_record(ops.context, wait, event);
        if (got == ConsoleWait::gone) {
            end(dialogue);
        }
        if (got != ConsoleWait::quiet) {
            return got;
        }
        // Quiet, perhaps early (another reader took the record): the rest
        // of the tick is slept, so that no wait turns into a spin.
        const long long waited = ops.now_ms(ops.context) - start;
        if (waited < wait) {
            ops.pause(ops.context, wait - static_cast<int>(waited));
        }
    }
}
}  // namespace

ConsoleDialogue console_dialogue(const ConsoleOps& ops)
{
    ConsoleDialogue dialogue = {};
    dialogue.ops = ops;
    dialogue.state = ConsoleState::claiming;
    return dialogue;
}

bool console_answerable(const ConsoleLook& look, const ConsoleCompany& first)
{
    const ConsoleWindowView& window = look.window;
    if (!console_reach(window).can_ask) {
        return false;
    }
    const bool terminal = window.kind == ConsoleWindowKind::pseudo_console ||
                          (window.kind == ConsoleWindowKind::other && !window.visible);
    if (!terminal || first.count == 0) {
        return true;  // a window of its own, or a copy that began alone
    }
    if (first.count > CONSOLE_COMPANY_KEPT && look.company.count > 0) {
        return true;  // not all of the first company is known: any company may be it
    }
    const int kept_first = first.count < CONSOLE_COMPANY_KEPT ? first.count : CONSOLE_COMPANY_KEPT;
    const int kept_now =
        look.company.count < CONSOLE_COMPANY_KEPT ? look.company.count : CONSOLE_COMPANY_KEPT;
    for (int was = 0; was < kept_first; ++was) {
        for (int is = 0; is < kept_now; ++is) {
            if (first.ids[was] == look.company.ids[is]) {
                return true;
            }
        }
    }
    return false;
}

bool console_dialogue_take_turn(ConsoleDialogue& dialogue)
{
    if (is_over(dialogue)) {
        return false;
    }
    const ConsoleOps& ops = dialogue.ops;
    if (!dialogue.watching) {
        ops.watch_ctrl_events(ops.context, true);
        dialogue.watching = true;
    }
    ConsoleLook look;
    if (!someone_can_answer(dialogue, look) || !open_input(dialogue)) {
        end_as_unanswerable(dialogue);
        return false;
    }
    while (!dialogue.turn_held) {
        const TurnWait waited = ops.take_turn(ops.context, CONSOLE_LOOK_TICK_MS);
        if (waited == TurnWait::held || waited == TurnWait::abandoned) {
            dialogue.turn_held = true;
            dialogue.turn_abandoned = waited == TurnWait::abandoned;
        } else if (waited == TurnWait::failed) {
            end(dialogue);
            return false;
        } else if (!someone_can_answer(dialogue, look)) {
            end_as_unanswerable(dialogue);
            return false;
        }
    }
    if (!learn_mode_locked(dialogue)) {
        end_as_unanswerable(dialogue);
        return false;
    }
    return true;
}

ConsoleClaimResult console_dialogue_claim(ConsoleDialogue& dialogue)
{
    if (dialogue.state == ConsoleState::ready || dialogue.state == ConsoleState::waiting) {
        return ConsoleClaimResult::ready;
    }
    if (!console_dialogue_take_turn(dialogue)) {
        console_dialogue_give_back(dialogue);
        return dialogue.nobody_can_answer ? ConsoleClaimResult::nobody_can_answer
                                          : ConsoleClaimResult::failed;
    }
    if (!set_raw_mode(dialogue)) {
        // A console that refuses raw mode cannot take the key.
        if (!dialogue.ended_by_event) {
            dialogue.nobody_can_answer = true;
        }
        end(dialogue);
        console_dialogue_give_back(dialogue);
        return dialogue.nobody_can_answer ? ConsoleClaimResult::nobody_can_answer
                                          : ConsoleClaimResult::failed;
    }
    drain(dialogue);  // only a key pressed from now on answers
    if (is_over(dialogue)) {
        console_dialogue_give_back(dialogue);
        return ConsoleClaimResult::failed;
    }
    dialogue.state = ConsoleState::ready;
    return ConsoleClaimResult::ready;
}

bool console_dialogue_show_prompt(ConsoleDialogue& dialogue, const char* prompt, std::size_t length)
{
    if (dialogue.state != ConsoleState::ready && dialogue.state != ConsoleState::waiting) {
        return false;
    }
    dialogue.prompt = prompt;
    dialogue.prompt_length = length;
    return show_prompt(dialogue, false);
}

int console_dialogue_read_key(ConsoleDialogue& dialogue)
{
    int key = -1;
    if (dialogue.prompt != nullptr &&
        (dialogue.state == ConsoleState::ready || dialogue.state == ConsoleState::waiting)) {
        key = read_fresh_key({&dialogue, next_record, dialogue_clock}, dialogue.held);
        if (key > 0 && other_key_queued(dialogue)) {
            key = 0;
        }
        // A key read while the prompt was away or nobody could answer any
        // more is none.
        if (key > 0 && keep_asking(dialogue, true) != Asking::on) {
            key = -1;
        }
        if (!is_over(dialogue)) {
            drain(dialogue);  // what came with the answer never reaches the shell
        }
    }
    console_dialogue_give_back(dialogue);
    return key;
}

void console_dialogue_give_back(ConsoleDialogue& dialogue)
{
    if (dialogue.state == ConsoleState::given_back) {
        return;
    }
    const ConsoleOps& ops = dialogue.ops;
    hold(dialogue);
    give_back_mode(dialogue);
    if (dialogue.input_open) {
        ops.close_input(ops.context);
        dialogue.input_open = false;
    }
    let_in(dialogue);
    if (dialogue.turn_held) {
        ops.give_turn_back(ops.context);
        dialogue.turn_held = false;
    }
    if (dialogue.watching) {
        ops.watch_ctrl_events(ops.context, false);
        dialogue.watching = false;
    }
    dialogue.state = ConsoleState::given_back;
}

bool console_dialogue_ctrl_event(ConsoleDialogue& dialogue, CtrlEvent /*event*/)
{
    if (dialogue.state == ConsoleState::given_back) {
        return false;
    }
    if (dialogue.input_open && !dialogue.mode_known) {
        learn_mode(dialogue);
    }
    give_back_mode(dialogue);
    dialogue.ended_by_event = true;
    end(dialogue);
    return false;  // every Ctrl event ends the process, as it would without the tool's handler
}
