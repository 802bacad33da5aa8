// Every interleaving of terminal events with the POSIX dialogue, explored.
//
// The dialogue's own code (cli/dialogue: the state machine, the key reader
// and the drain) runs as the tool runs it: claim, prompt, key, drain, give
// back. Only the terminal's operations are replaced, by a simulated
// terminal: foreground or background, the user's mode and the current
// mode, an input queue with arrival times, output that can be paused, a
// hang-up, a parent that can exit, and a second copy on the same terminal
// that can take and leave the turn.
//
// Each call the dialogue makes on the terminal is a point where the world
// may do one thing first: a byte arrives (Y, another byte, the start of an
// escape sequence); time passes (less than the key gap, more than the gap,
// more than the quiet time); a held stop signal, SIGSTOP and a continue
// (with or without the shell resetting the mode); an ending signal; the
// foreground lost or regained; the mode changed from outside; output
// paused or resumed; a hang-up; the other copy takes or leaves the turn;
// the parent exits. Every sequence of up to DEPTH such events, at every
// point of the run, is tried (a run is replayed from its start for each);
// a state already reached with as many events left is not explored again.
// After the last event the world stays quiet for a while, and then the
// terminal hangs up, so that every run ends.
//
// After every step, these must hold:
//   1. a Y repairs only if the whole prompt was on screen before it
//      arrived, no other byte arrived within the gap before (after the
//      prompt showed) or after it, and nothing broke the gap: a stop, a
//      flush, raw mode taken again, or bytes left queued when the key was
//      decided;
//   2. at every ending (the process ends, stops, or gives the terminal
//      back) the terminal holds the mode it had when this copy came to the
//      foreground, never a mode set by the tool or changed by another
//      program while the tool held raw mode; in the background, never the
//      tool's raw mode;
//   3. after a stop and a continue in the foreground, the prompt is shown
//      again before a key can answer (part of 1: the screen is the
//      shell's after a stop);
//   4. nothing loops without time passing; a copy that nobody can bring
//      to the foreground ends, and once the world is quiet the copy is
//      either ended or waits where an event can end the wait (a key at its
//      prompt, a shell's fg, the other copy's turn);
//   5. the turn is held only while the dialogue runs (never while stopped,
//      never after the give-back), and the prompt is written only while
//      this copy holds the turn.
//
// Usage: dialogue_explorer [--depth N] [--trace] [--expect-violations]
// Prints "N sequences explored, M violations" and, for each kind of
// violation, the shortest sequence that shows it.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <unordered_map>
#include <vector>

#include "cli/dialogue/dialogue_timing.h"
#include "cli/dialogue/key_decoding.h"
#include "cli/dialogue/terminal_dialogue.h"
#include "tests/model/explorer_search.h"

namespace {

constexpr char PROMPT[] =
    "This is broken PGP volume.\nPress 'Y' for Restore or other key to cancel:";
// How long the world stays quiet after its last event.
constexpr int QUIET_WORLD_MS = 1000;
constexpr int STOPPED_MS = 300;  // how long a stop lasts
constexpr int SPIN_LIMIT = 64;   // calls without time passing before it counts as a spin

enum class Event : std::uint8_t {
    none,
    key_y,
    key_other,
    key_escape,
    time_short,
    time_long,
    time_quiet,
    stop_signal,
    sigstop_shell_resets,
    sigstop_mode_kept,
    ending_signal,
    foreground_lost,
    foreground_regained,
    mode_changed,
    output_paused,
    output_resumed,
    hang_up,
    other_takes_turn,
    other_leaves_turn,
    parent_exits,
    count,
};

const char* event_name(Event event)
{
    switch (event) {
    case Event::none:
        return "-";
    case Event::key_y:
        return "Y arrives";
    case Event::key_other:
        return "another byte arrives";
    case Event::key_escape:
        return "Esc arrives";
    case Event::time_short:
        return "20 ms pass";
    case Event::time_long:
        return "60 ms pass";
    case Event::time_quiet:
        return "200 ms pass";
    case Event::stop_signal:
        return "SIGTSTP";
    case Event::sigstop_shell_resets:
        return "SIGSTOP, the shell resets the mode, continued";
    case Event::sigstop_mode_kept:
        return "SIGSTOP, continued";
    case Event::ending_signal:
        return "SIGTERM";
    case Event::foreground_lost:
        return "foreground lost";
    case Event::foreground_regained:
        return "foreground regained";
    case Event::mode_changed:
        return "mode changed from outside";
    case Event::output_paused:
        return "output paused";
    case Event::output_resumed:
        return "output resumed";
    case Event::hang_up:
        return "hang-up";
    case Event::other_takes_turn:
        return "the other copy takes the turn";
    case Event::other_leaves_turn:
        return "the other copy leaves the turn";
    case Event::parent_exits:
        return "the parent exits";
    case Event::count:
        break;
    }
    return "?";
}

// Terminal modes, by name: the user's, a shell's, one another program set,
// and the tool's raw mode made from each (RAW + the mode it was made from).
enum Mode : int { USER = 1, SHELL = 2, OTHER = 3, RAW = 100 };

bool is_raw(int mode)
{
    return mode >= RAW;
}

enum class Phase : std::uint8_t { claim, prompt, key, drain, give_back, done };

struct Arrival {
    unsigned char byte;
    long long at;
    bool prompt_was_shown;  // the whole prompt was on screen when it arrived
    bool spoiled;           // another byte came within the gap of it, or something broke its gap
    int serial;             // arrivals are numbered in order
};

// The simulated terminal and what the checks need to know.
struct World {
    // The terminal.
    bool present = true;
    bool foreground = true;
    int mode = USER;
    int mode_on_coming = USER;  // the mode as this copy last came to the foreground
    int saved = USER;           // the tool's mode to give back (the terminal's memory of it)
    int raw = 0;                // the tool's raw mode, 0 before it made one
    bool output_paused = false;
    std::vector<Arrival> queue;
    bool prompt_shown =
        false;  // the whole prompt is on screen, written since the screen was last someone else's
    std::size_t prompt_written = 0;
    // Signals and process.
    bool stop_pending = false;
    bool ending_pending = false;
    bool continued = false;
    bool stops_ignored = false;  // SIGTTIN ignored since the start
    bool parent_alive = true;
    bool dead = false;  // ended by a signal
    bool stopped_ever = false;
    // The turn.
    bool turn_ours = false;
    bool turn_theirs = false;
    // Time.
    long long now = 0;
    long long last_event_at = 0;
    int calls_without_time = 0;
    // The key read.
    Phase phase = Phase::claim;
    std::vector<Arrival> key_bytes;  // delivered to the key reader
    Arrival last_delivered = {};
    long long last_arrival = -1000000;  // of the last byte that came while the prompt was shown
    int arrivals = 0;
    int arrivals_at_last_read = 0;  // arrivals before the dialogue's last look at the input
    int events_used = 0;
    bool quiet_world = false;  // no more events: the world is quiet
    bool hung_up_at_the_end = false;
};

using explorer_search::mix;
using explorer_search::Violation;

// The exploration's state.
struct Explorer {
    int depth = 4;
    std::vector<Event> prefix;    // the choices of the run being replayed
    std::size_t point = 0;        // the choice point reached in the run
    bool branch_here = false;     // the run stops at the first point past the prefix
    std::uint64_t signature = 0;  // there, the state's signature
    std::vector<Event> options;   // and what the world may do
    bool reached_branch = false;
    World world;
    TerminalDialogue* dialogue = nullptr;
    long long call_deadline = 0;  // the byte source's current call: its deadline (-1: none)
    unsigned long call_disturbances = 0;
    std::vector<Violation> violations;  // of the run being replayed
    const char* op = "";
    int op_argument = 0;
    std::string where;   // the run's events, with the call each came before
    bool trace = false;  // print every call of a replay
};

Explorer ex;

void violate(int kind, const std::string& what)
{
    explorer_search::note_violation(ex.violations, kind, what);
}

long long relative(long long at)
{
    const long long age = ex.world.now - at;
    return age > QUIET_WORLD_MS ? QUIET_WORLD_MS : age;
}

// Everything that decides what the run does from here, with times taken
// relative to now.
std::uint64_t state_signature()
{
    const World& w = ex.world;
    std::uint64_t h = 1469598103934665603ULL;
    h = mix(h, static_cast<long long>(std::strlen(ex.op)) * 131 +
                   static_cast<unsigned char>(ex.op[0]));
    h = mix(h, ex.op_argument);
    h = mix(h, static_cast<int>(w.phase));
    for (const long long v : {static_cast<long long>(w.present),
                              static_cast<long long>(w.foreground),
                              static_cast<long long>(w.mode),
                              static_cast<long long>(w.mode_on_coming),
                              static_cast<long long>(w.saved),
                              static_cast<long long>(w.raw),
                              static_cast<long long>(w.output_paused),
                              static_cast<long long>(w.prompt_shown),
                              static_cast<long long>(w.prompt_written),
                              static_cast<long long>(w.stop_pending),
                              static_cast<long long>(w.ending_pending),
                              static_cast<long long>(w.continued),
                              static_cast<long long>(w.stops_ignored),
                              static_cast<long long>(w.parent_alive),
                              static_cast<long long>(w.stopped_ever),
                              static_cast<long long>(w.turn_ours),
                              static_cast<long long>(w.turn_theirs),
                              relative(w.last_arrival),
                              relative(w.last_event_at),
                              static_cast<long long>(w.calls_without_time)}) {
        h = mix(h, v);  // cppcheck-suppress useStlAlgorithm
    }
    for (const std::vector<Arrival>* bytes : {&w.queue, &w.key_bytes}) {
        for (const Arrival& a : *bytes) {
            h = mix(h, a.byte * 4 + (a.prompt_was_shown ? 2 : 0) + (a.spoiled ? 1 : 0));
            h = mix(h, relative(a.at));
        }
    }
    const TerminalDialogue& d = *ex.dialogue;
    for (const long long v :
         {static_cast<long long>(d.state), static_cast<long long>(d.turn_held),
          static_cast<long long>(d.raw_taken), static_cast<long long>(d.mode_remembered),
          static_cast<long long>(d.was_background), static_cast<long long>(d.prompt != nullptr),
          static_cast<long long>(d.prompt_owed), static_cast<long long>(d.burst_unsettled),
          static_cast<long long>(d.disturbances != ex.call_disturbances),
          ex.call_deadline < 0 ? -1 : ex.call_deadline - w.now}) {
        h = mix(h, v);  // cppcheck-suppress useStlAlgorithm
    }
    return h;
}

// ---- The world's events --------------------------------------------------

void spoil_recent(long long at)
{
    for (Arrival& a : ex.world.queue) {
        if (at - a.at < KEY_SEQUENCE_GAP_MS) {
            a.spoiled = true;
        }
    }
    for (Arrival& a : ex.world.key_bytes) {
        if (at - a.at < KEY_SEQUENCE_GAP_MS) {
            a.spoiled = true;
        }
    }
}

// Something broke the gap of every byte whose gap is not over yet.
void break_gaps()
{
    spoil_recent(ex.world.now);
}

void arrive(unsigned char byte)
{
    World& w = ex.world;
    Arrival a = {byte, w.now, w.prompt_shown, false, w.arrivals++};
    // Bytes typed before the prompt showed are typed blind: only those
    // after it count as the neighbours of an answer.
    if (w.prompt_shown && w.now - w.last_arrival < KEY_SEQUENCE_GAP_MS) {
        a.spoiled = true;
    }
    spoil_recent(w.now);
    if (w.prompt_shown) {
        w.last_arrival = w.now;
    }
    w.queue.push_back(a);
}

void flush_input()
{
    break_gaps();
    ex.world.queue.clear();
}

void time_passes(long long ms)
{
    ex.world.now += ms;
    ex.world.calls_without_time = 0;
}

// The screen is someone else's for a while (a stop, the background).
void screen_lost()
{
    ex.world.prompt_shown = false;
    ex.world.prompt_written = 0;
}

void check_given_back(const char* when)
{
    const World& w = ex.world;
    if (w.foreground && w.mode != w.mode_on_coming) {
        violate(2, std::string(when) + ": the terminal holds mode " + std::to_string(w.mode) +
                       ", not " + std::to_string(w.mode_on_coming) +
                       ", the mode it had as this copy came to the foreground");
    }
    if (!w.foreground && is_raw(w.mode) && w.mode == w.raw) {
        violate(2,
                std::string(when) + ": in the background, the terminal holds the tool's raw mode");
    }
}

// The copy comes (back) to the foreground: the mode it finds is its to give
// back, unless it is still the tool's own raw mode (nobody took the
// terminal meanwhile).
void come_to_foreground()
{
    World& w = ex.world;
    w.foreground = true;
    if (w.raw == 0 || w.mode != w.raw) {
        w.mode_on_coming = w.mode;
    }
}

bool applicable(Event event)
{
    const World& w = ex.world;
    switch (event) {
    case Event::none:
    case Event::count:
        return false;
    case Event::key_y:
    case Event::key_other:
    case Event::key_escape:
    case Event::hang_up:
        return w.present;
    case Event::time_short:
    case Event::time_long:
    case Event::time_quiet:
        return true;
    case Event::stop_signal:
        return !w.stop_pending && !w.ending_pending;
    case Event::sigstop_shell_resets:
    case Event::sigstop_mode_kept:
        return w.foreground && w.present;
    case Event::ending_signal:
        return !w.ending_pending;
    case Event::foreground_lost:
        return w.foreground && w.present;
    case Event::foreground_regained:
        return !w.foreground && w.present && w.parent_alive;
    case Event::mode_changed:
        return w.mode != OTHER && w.present;
    case Event::output_paused:
        return !w.output_paused;
    case Event::output_resumed:
        return w.output_paused;
    case Event::other_takes_turn:
        return !w.turn_ours && !w.turn_theirs;
    case Event::other_leaves_turn:
        return w.turn_theirs;
    case Event::parent_exits:
        return w.parent_alive && w.stops_ignored;
    }
    return false;
}

void apply(Event event)
{
    World& w = ex.world;
    w.last_event_at = w.now;
    ++w.events_used;
    switch (event) {
    case Event::key_y:
        arrive('Y');
        break;
    case Event::key_other:
        arrive('e');
        break;
    case Event::key_escape:
        arrive(0x1b);
        break;
    case Event::time_short:
        time_passes(20);
        break;
    case Event::time_long:
        time_passes(60);
        break;
    case Event::time_quiet:
        time_passes(200);
        break;
    case Event::stop_signal:
        w.stop_pending = true;
        break;
    case Event::sigstop_shell_resets:
    case Event::sigstop_mode_kept:
        // Cannot be held: the copy stops where it is, raw or not, and the
        // turn stays with it while stopped.
        w.stopped_ever = true;
        break_gaps();
        screen_lost();
        time_passes(STOPPED_MS);
        if (event == Event::sigstop_shell_resets) {
            w.mode = SHELL;
            w.queue.clear();
        }
        w.continued = true;
        come_to_foreground();
        break;
    case Event::ending_signal:
        w.ending_pending = true;
        break;
    case Event::foreground_lost:
        w.foreground = false;
        break;
    case Event::foreground_regained:
        // Back before the copy saw that it had left, the terminal is
        // still its own, as far as it can tell.
        if (ex.dialogue->was_background || !ex.dialogue->raw_taken) {
            come_to_foreground();
        } else {
            w.foreground = true;
        }
        break;
    case Event::mode_changed:
        // Set while the terminal does not hold the tool's raw mode (before
        // the tool took it in this stay, or after a shell reset it), or
        // while the copy is stopped (a continue it has not seen yet), it is
        // the mode the tool finds and gives back; set over the raw mode of
        // a running copy, it is not.
        if (w.raw == 0 || w.mode != w.raw || w.continued) {
            w.mode_on_coming = OTHER;
        }
        w.mode = OTHER;
        break;
    case Event::output_paused:
        w.output_paused = true;
        break;
    case Event::output_resumed:
        w.output_paused = false;
        break;
    case Event::hang_up:
        w.present = false;
        break;
    case Event::other_takes_turn:
        w.turn_theirs = true;
        break;
    case Event::other_leaves_turn:
        w.turn_theirs = false;
        break;
    case Event::parent_exits:
        w.parent_alive = false;
        break;
    case Event::none:
    case Event::count:
        break;
    }
}

// A call of the dialogue on the terminal: the world may do one thing
// first. Past the prefix, the run stops to branch; in a quiet world it
// goes on alone, and hangs up once the quiet has lasted.
void choice_point(const char* op, int argument)
{
    World& w = ex.world;
    ex.op = op;
    ex.op_argument = argument;
    if (++w.calls_without_time > SPIN_LIMIT && !w.dead && w.present) {
        violate(4, std::string("the dialogue calls the terminal again and again without time "
                               "passing (") +
                       op + ")");
        w.present = false;  // ends the run
        return;
    }
    if (w.dead || !w.present) {
        return;
    }
    if (ex.trace) {
        std::printf("      %5lld ms  %s(%d)  mode %d, raw %d, saved %d, queue %zu%s\n", w.now, op,
                    argument, w.mode, w.raw, w.saved, w.queue.size(),
                    ex.point < ex.prefix.size() && ex.prefix[ex.point] != Event::none
                        ? (std::string("  <- ") + event_name(ex.prefix[ex.point])).c_str()
                        : "");
    }
    if (ex.point < ex.prefix.size()) {
        const Event event = ex.prefix[ex.point++];
        if (event != Event::none) {
            ex.where += std::string(ex.where.empty() ? "" : ", ") + event_name(event) + " (at " +
                        op + ", " + std::to_string(w.now) + " ms)";
            apply(event);
        }
        return;
    }
    if (!ex.trace && !w.quiet_world && w.events_used < ex.depth &&
        w.now - w.last_event_at < QUIET_WORLD_MS && !ex.reached_branch) {
        ex.reached_branch = true;
        ex.signature = state_signature();
        ex.options.assign(1, Event::none);
        for (int e = 1; e < static_cast<int>(Event::count); ++e) {
            if (applicable(static_cast<Event>(e))) {
                ex.options.push_back(static_cast<Event>(e));
            }
        }
        w.present = false;  // ends this replay; its branches are runs of their own
        w.dead = true;
        return;
    }
    w.quiet_world = true;
    // While stopped the copy does nothing to judge.
    if (w.now - w.last_event_at >= QUIET_WORLD_MS && std::strcmp(op, "stopped") != 0) {
        // The world has been quiet for long: where is the copy waiting?
        const TerminalDialogue& d = *ex.dialogue;
        const bool waits_for_key =
            w.foreground && w.prompt_shown && d.turn_held && !w.output_paused;
        const bool waits_for_fg = !w.foreground && w.parent_alive;
        const bool waits_for_turn = w.turn_theirs;
        const bool waits_on_output = w.output_paused;
        if (!waits_for_key && !waits_for_fg && !waits_for_turn && !waits_on_output &&
            w.phase != Phase::done) {
            violate(4, "the world is quiet and the copy neither ends nor waits for anything "
                       "that can come (phase " +
                           std::to_string(static_cast<int>(w.phase)) + ", foreground " +
                           (w.foreground ? "yes" : "no") + ", prompt shown " +
                           (w.prompt_shown ? "yes" : "no") + ")");
        }
        w.hung_up_at_the_end = true;
        w.present = false;
    }
}

// ---- The simulated terminal's operations ---------------------------------

TerminalView look(void*)
{
    choice_point("look", 0);
    World& w = ex.world;
    TerminalView view = {};
    view.present = w.present;
    view.foreground = w.foreground;
    view.mode_known = true;
    view.holds_raw_mode = w.raw != 0 && w.mode == w.raw;
    view.continued = w.continued;
    w.continued = false;
    view.pending = w.ending_pending ? PendingSignal::ending
                   : w.stop_pending ? PendingSignal::stop
                                    : PendingSignal::none;
    return view;
}

TurnAnswer take_turn(void*)
{
    choice_point("take_turn", 0);
    World& w = ex.world;
    if (w.turn_theirs) {
        return TurnAnswer::busy;
    }
    w.turn_ours = true;
    return TurnAnswer::held;
}

void yield_turn(void*)
{
    ex.world.turn_ours = false;
}

bool take_raw_mode(void*, bool remember)
{
    choice_point("take_raw_mode", remember ? 1 : 0);
    World& w = ex.world;
    if (w.raw != 0 && w.mode == w.raw) {
        return true;
    }
    // A copy continued a moment ago (a look has not seen it yet) finds a
    // mode that someone else set while it was stopped: the terminal's side
    // remembers it, as the POSIX terminal does.
    if (remember || w.raw == 0 || w.continued) {
        w.saved = w.mode;
        w.raw = RAW + w.mode;
    }
    w.mode = w.raw;
    return true;
}

void restore_mode(void*)
{
    World& w = ex.world;
    w.mode = w.saved;
    flush_input();
}

bool drop_typed(void*)
{
    const bool any = !ex.world.queue.empty();
    flush_input();
    return any;
}

void let_signals_through(void*)
{
    World& w = ex.world;
    if (w.dead) {
        return;
    }
    if (w.ending_pending) {
        check_given_back("ended by a signal");
        w.dead = true;
        w.present = false;
        return;
    }
    if (w.stop_pending) {
        w.stop_pending = false;
        check_given_back("stopped");
        if (w.turn_ours) {
            violate(5, "stopped while holding the turn");
        }
        w.stopped_ever = true;
        break_gaps();
        screen_lost();
        time_passes(STOPPED_MS);
        // Continued by fg (in the foreground, with whatever mode it finds),
        // or by bg where the world takes the foreground while it is stopped.
        screen_lost();
        choice_point("stopped", 0);
        if (w.present && !w.dead && w.foreground) {
            come_to_foreground();
        }
    }
}

BackgroundStop stop_in_background(void*)
{
    choice_point("stop_in_background", 0);
    World& w = ex.world;
    if (w.dead || !w.present) {
        return BackgroundStop::continued;
    }
    if (w.stops_ignored) {
        return w.parent_alive ? BackgroundStop::cannot_stop : BackgroundStop::orphaned;
    }
    if (!w.parent_alive) {
        return BackgroundStop::orphaned;
    }
    if (w.turn_ours) {
        violate(5, "stopped in the background while holding the turn");
    }
    check_given_back("stopped in the background");
    // Stopped until a shell brings it to the foreground.
    w.stopped_ever = true;
    break_gaps();
    screen_lost();
    time_passes(STOPPED_MS);
    come_to_foreground();
    return BackgroundStop::continued;
}

InputWait wait_for_input(void*, int timeout_ms, unsigned char& byte)
{
    choice_point("wait_for_input", timeout_ms);
    World& w = ex.world;
    w.arrivals_at_last_read = w.arrivals;
    if (!w.present) {
        return InputWait::gone;
    }
    if (!w.foreground) {
        // A read in the background fails (EIO) when there is something to
        // read; with nothing queued the wait just passes.
        if (!w.queue.empty()) {
            return InputWait::interrupted;
        }
        if (timeout_ms > 0) {
            time_passes(timeout_ms);
        }
        return InputWait::quiet;
    }
    if (!w.queue.empty()) {
        const Arrival a = w.queue.front();
        w.queue.erase(w.queue.begin());
        byte = a.byte;
        w.last_delivered = a;
        return InputWait::byte;
    }
    if (timeout_ms > 0) {
        time_passes(timeout_ms);
    }
    return InputWait::quiet;
}

void pause(void*, int ms)
{
    choice_point("pause", ms);
    time_passes(ms);
}

long long now_ms(void*)
{
    return ex.world.now;
}

void release_signals(void*) {}

// While output is paused the world may act before the write is refused;
// otherwise it acts once the text is out (a byte that arrives between the
// dialogue's drop and its write is one typed as the prompt appears).
long write_some(void*, const char* bytes, std::size_t length)
{
    World& w = ex.world;
    if (w.output_paused) {
        choice_point("write_some (paused)", static_cast<int>(length));
        return w.present ? 0 : -1;
    }
    if (!w.present) {
        return -1;
    }
    const bool prompt_text = bytes >= PROMPT && bytes < PROMPT + sizeof PROMPT;
    if (prompt_text) {
        if (!w.turn_ours) {
            violate(5, "the prompt is written while this copy does not hold the turn");
        }
        if (bytes == PROMPT) {
            // Written again: only bytes after it is whole again count.
            w.prompt_written = 0;
            w.prompt_shown = false;
        }
        w.prompt_written += length;
        if (w.prompt_written >= sizeof PROMPT - 1) {
            w.prompt_shown = true;
        }
    }
    choice_point("write_some", static_cast<int>(length));
    return static_cast<long>(length);
}

bool wait_writable(void*, int timeout_ms)
{
    choice_point("wait_writable", timeout_ms);
    time_passes(timeout_ms);
    return ex.world.present;
}

// The byte source as read_key and the drain see it, noting each call's
// deadline for the state's signature.
ByteSource inner;

InputWait recorded_next(void*, int timeout_ms, unsigned char& byte)
{
    ex.call_deadline = timeout_ms < 0 ? -1 : ex.world.now + timeout_ms;
    ex.call_disturbances = ex.dialogue->disturbances;
    const InputWait got = inner.next(inner.context, timeout_ms, byte);
    ex.call_deadline = -1;
    if (got == InputWait::byte && ex.world.phase == Phase::key) {
        // A wait with no deadline starts a key: one whose gap was
        // interrupted was passed over, and only the key that answers is
        // judged.
        if (timeout_ms < 0) {
            ex.world.key_bytes.clear();
        }
        ex.world.key_bytes.push_back(ex.world.last_delivered);
    }
    return got;
}

long long recorded_clock(void*)
{
    return ex.world.now;
}

// ---- One run ---------------------------------------------------------------

void check_answer(int key)
{
    const World& w = ex.world;
    if (key != 'Y' || w.dead) {
        return;
    }
    if (w.key_bytes.empty()) {
        violate(1, "Y answered with no byte read");
        return;
    }
    const Arrival& y = w.key_bytes.front();
    if (!y.prompt_was_shown) {
        violate(1, "a Y typed while the prompt was not on screen repaired");
    } else if (y.spoiled) {
        violate(1, "a Y with another byte, a stop, a flush or raw mode taken again within its gap "
                   "repaired");
    } else if (w.key_bytes.size() > 1) {
        violate(1, "a Y read with other bytes repaired");
    } else if (!w.queue.empty() && w.queue.front().serial < w.arrivals_at_last_read) {
        violate(1, "a Y repaired while bytes were queued after it at the dialogue's last look");
    }
}

// Runs the dialogue as the tool does, with the world's choices from the
// prefix. Returns whether the run stopped at a new branch point.
bool run(bool stops_ignored)
{
    ex.world = World{};
    ex.world.stops_ignored = stops_ignored;
    ex.point = 0;
    ex.reached_branch = false;
    ex.violations.clear();
    ex.where.clear();
    ex.call_deadline = -1;
    const TerminalOps ops = {
        nullptr,      look,       take_turn,           yield_turn,         take_raw_mode,
        restore_mode, drop_typed, let_signals_through, stop_in_background, wait_for_input,
        pause,        now_ms,     release_signals,     write_some,         wait_writable};
    TerminalDialogue dialogue = terminal_dialogue(ops);
    ex.dialogue = &dialogue;
    World& w = ex.world;

    w.phase = Phase::claim;
    if (dialogue_make_ready(dialogue)) {
        w.phase = Phase::prompt;
        if (dialogue_show_prompt(dialogue, PROMPT, sizeof PROMPT - 1)) {
            inner = dialogue_bytes(dialogue);
            const ByteSource source = {nullptr, recorded_next, recorded_clock};
            w.phase = Phase::key;
            const int key = read_key(source);
            w.phase = Phase::drain;
            if (!ex.reached_branch) {
                check_answer(key);
            }
            drop_bytes_until_quiet(source);
        }
    }
    w.phase = Phase::give_back;
    const bool was_dead = w.dead;
    dialogue_give_back(dialogue);
    w.phase = Phase::done;
    if (ex.reached_branch) {
        return true;
    }
    if (!was_dead && !w.hung_up_at_the_end) {
        check_given_back("given back");
    }
    if (w.turn_ours) {
        violate(5, "the turn is still held after the give-back");
    }
    return false;
}

// A run's setting: whether SIGTTIN is ignored.
using Finding = explorer_search::Finding<Event, bool>;
using Totals = explorer_search::Totals<Event, bool>;

}  // namespace

int main(int argc, char** argv)
{
    bool expect_violations = false;
    bool trace = false;  // replays each shortest finding, call by call
    if (!explorer_search::read_arguments(
            argc, argv, ex.depth, expect_violations, &trace,
            "usage: dialogue_explorer [--depth N] [--trace] [--expect-violations]\n")) {
        return 2;
    }
    Totals totals;
    for (const bool stops_ignored : {false, true}) {
        std::unordered_map<std::uint64_t, int> seen;
        ex.prefix.clear();
        explorer_search::explore(ex, totals, stops_ignored,
                                 static_cast<std::uint64_t>(stops_ignored), seen, run);
    }
    static const char* const CHECKS[] = {"",
                                         "1. only a lone Y after the whole prompt repairs",
                                         "2. the mode given back",
                                         "3. the prompt shown again after a stop",
                                         "4. no endless wait or spin",
                                         "5. the turn"};
    explorer_search::print_report(
        ex.depth, totals, CHECKS,
        [](bool stops_ignored) { return stops_ignored ? "SIGTTIN ignored" : "SIGTTIN as usual"; },
        [trace](const Finding& f) {
            if (trace) {
                ex.trace = true;
                ex.prefix = f.sequence;
                (void)run(f.setting);
                ex.trace = false;
            }
        });
    const bool any = totals.violations > 0;
    return any == expect_violations ? 0 : 1;
}
