// Every interleaving of terminal events with the POSIX dialogue, explored.
//
// The dialogue's own code (cli/dialogue: the state machine, the key reader
// and the drain) runs as the tool runs it: claim, prompt, key, drain, give
// back. Only the terminal's operations are replaced, by a simulated
// terminal as a kernel behaves: foreground or background, the current mode
// (set whole, in part, or not at all; readable or not), an input queue
// with arrival times, output that can be paused or take part of a write,
// waits that can end early, signals held or not, a hang-up, a parent that
// can exit, and a second copy on the same terminal that can take and leave
// the turn.
//
// Each call the dialogue makes on the terminal is a point where the world
// may do one thing first: a byte arrives (Y, another byte, the start of an
// escape sequence); time passes (less than the key gap, more than the gap,
// more than the quiet time); a held stop signal, SIGSTOP and a continue
// (with or without the shell resetting the mode); an ending signal (which
// ends the copy at once where signals are not held); the foreground lost
// or regained; the mode changed from outside (by another job, in the
// background); output paused or resumed; a hang-up; the other copy takes
// or leaves the turn; the parent exits; the terminal refuses raw mode,
// takes only part of it, or cannot read it back once; the mode can no
// longer be read; the next write takes only part of the bytes; waits end
// early with nothing to read (another reader). A drop of the input is a
// point too, so a byte can come between the drop and the prompt's write.
// Every sequence of up to DEPTH such events, at every point of the run, is
// tried (a run is replayed from its start for each); a state already
// reached with as many events left is not explored again. After the last
// event the world stays quiet for a while, and then the terminal hangs
// up, so that every run ends.
//
// The checks judge from what the world saw, never from the dialogue's
// state. After every step, these must hold:
//   1. a key answers (a Y repairs, any other key declines) only if each of
//      its bytes came while the whole prompt was on the screen, the
//      terminal in the tool's raw mode, the copy in the foreground (or in
//      a background stay no look showed it), running and holding the
//      turn, and nothing broke its gap (a stop, a flush); a Y repairs only
//      if it came alone: no other byte within the gap before (after the
//      prompt showed) or after it, nor left queued when the key was
//      decided;
//   2. at every ending (the process ends, stops, or gives the terminal
//      back) the terminal holds the mode it had when this copy came to the
//      foreground, never a mode set by the tool or changed by another
//      program while the tool held raw mode; in the background, never a
//      mode the tool set; where the mode cannot be read (or a part of raw
//      mode the tool could not read back was met by a stop or another
//      mode), never a mode the tool set;
//   3. after a stop and a continue in the foreground, the prompt is shown
//      again before a key can answer (part of 1: the screen is the
//      shell's after a stop);
//   4. nothing loops without time passing; a copy that nobody can bring
//      to the foreground ends, and once the world is quiet the copy is
//      either ended or waits where an event can end the wait (a key at its
//      prompt in raw mode, a shell's fg, the other copy's turn);
//   5. the turn is held only while the dialogue runs (never while stopped,
//      never after the give-back), and the prompt is written only while
//      this copy holds the turn;
//   6. signals are released at the give-back; in the background (once a
//      look showed it) the copy leaves alone the mode another job set and
//      that job's typed input; at every ending in the foreground no key
//      typed at the prompt is left for the shell.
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
    raw_refused,
    raw_partial,
    read_back_fails,
    mode_unreadable,
    short_write,
    waits_end_early,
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
    case Event::raw_refused:
        return "the terminal refuses raw mode from now on";
    case Event::raw_partial:
        return "the terminal takes only part of raw mode from now on";
    case Event::read_back_fails:
        return "the next raw mode is taken in part, and reading it back fails";
    case Event::mode_unreadable:
        return "the mode cannot be read from now on";
    case Event::short_write:
        return "the next write takes only part of the bytes";
    case Event::waits_end_early:
        return "waits end early from now on (another reader)";
    case Event::count:
        break;
    }
    return "?";
}

// Terminal modes, by name: the user's, a shell's, one another program set,
// and the tool's raw mode made from each (RAW + the mode it was made from).
// A terminal that takes only part of raw mode holds PART + the mode it was
// made from.
enum Mode : int { USER = 1, SHELL = 2, OTHER = 3, PART = 50, RAW = 100 };

bool is_raw(int mode)
{
    return mode >= RAW;
}

// A mode the tool set (all of its raw mode, or the part a terminal took).
bool set_by_the_tool(int mode)
{
    return mode >= PART;
}

enum class Phase : std::uint8_t { claim, prompt, key, drain, give_back, done };

struct Arrival {
    unsigned char byte;
    long long at;
    // It could answer: the whole prompt was on screen, the terminal in the
    // tool's raw mode, the copy in the foreground, running, with the turn.
    bool answerable;
    bool crowded;          // another byte came within the gap of it
    bool disturbed;        // something broke its gap: a stop, a flush
    bool typed_in_raw;     // typed while the terminal held the tool's raw mode
    bool typed_for_other;  // typed for another job in the foreground, with a mode of its own
    int serial;            // arrivals are numbered in order
};

// The simulated terminal and what the checks need to know.
struct World {
    // The terminal.
    bool present = true;
    bool foreground = true;
    int mode = USER;
    int mode_on_coming = USER;  // the mode as this copy last came to the foreground
    int saved = USER;           // the tool's mode to give back (the terminal side's memory of it)
    int raw = 0;                // the tool's raw mode, 0 before it made one
    int found = USER;           // the mode the terminal side read last
    int left = 0;               // what the tool's last set of raw mode left, 0: unknown
    bool refuses_raw = false;
    bool takes_part = false;
    bool read_back_fails = false;  // armed: the next raw mode is taken in part, and unreadable once
    bool unreadable_once = false;
    bool part_unknown = false;    // what the tool's last set left could not be read
    bool mode_ambiguous = false;  // stopped then: nobody can tell that part from a shell's mode
    bool mode_unreadable = false;
    bool short_write = false;      // the next write takes part of its bytes
    bool waits_end_early = false;  // a wait with nothing to read ends at once
    bool background_seen = false;  // a look showed this copy the background since it was lost
    bool other_job_mode = false;   // another job set its own mode while this copy was behind it
    bool signals_held = true;      // held from the open of the terminal
    bool stopped = false;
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
    for (const long long v :
         {static_cast<long long>(w.present),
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
          static_cast<long long>(w.found),
          static_cast<long long>(w.left),
          static_cast<long long>(w.refuses_raw) * 1 + static_cast<long long>(w.takes_part) * 2 +
              static_cast<long long>(w.read_back_fails) * 4 +
              static_cast<long long>(w.unreadable_once) * 8 +
              static_cast<long long>(w.mode_unreadable) * 16 +
              static_cast<long long>(w.short_write) * 32 +
              static_cast<long long>(w.waits_end_early) * 64 +
              static_cast<long long>(w.background_seen) * 128 +
              static_cast<long long>(w.other_job_mode) * 256 +
              static_cast<long long>(w.signals_held) * 512 +
              static_cast<long long>(w.part_unknown) * 1024 +
              static_cast<long long>(w.mode_ambiguous) * 2048,
          relative(w.last_arrival),
          relative(w.last_event_at),
          static_cast<long long>(w.calls_without_time)}) {
        h = mix(h, v);  // cppcheck-suppress useStlAlgorithm
    }
    for (const std::vector<Arrival>* bytes : {&w.queue, &w.key_bytes}) {
        for (const Arrival& a : *bytes) {
            h = mix(h, a.byte * 32 + (a.answerable ? 16 : 0) + (a.crowded ? 8 : 0) +
                           (a.disturbed ? 4 : 0) + (a.typed_in_raw ? 2 : 0) +
                           (a.typed_for_other ? 1 : 0));
            h = mix(h, relative(a.at));
        }
    }
    const TerminalDialogue& d = *ex.dialogue;
    for (const long long v :
         {static_cast<long long>(d.state), static_cast<long long>(d.turn_held),
          static_cast<long long>(d.raw_taken), static_cast<long long>(d.mode_remembered),
          static_cast<long long>(d.mode_made), static_cast<long long>(d.was_background),
          static_cast<long long>(d.prompt != nullptr), static_cast<long long>(d.prompt_owed),
          static_cast<long long>(d.burst_unsettled),
          static_cast<long long>(d.disturbances != ex.call_disturbances),
          ex.call_deadline < 0 ? -1 : ex.call_deadline - w.now}) {
        h = mix(h, v);  // cppcheck-suppress useStlAlgorithm
    }
    return h;
}

// ---- The world's events --------------------------------------------------

// Marks every byte whose gap is not over at `at` as crowded (another byte
// came) or disturbed.
void spoil_recent(long long at, bool disturbed)
{
    for (std::vector<Arrival>* bytes : {&ex.world.queue, &ex.world.key_bytes}) {
        for (Arrival& a : *bytes) {
            if (at - a.at < KEY_SEQUENCE_GAP_MS) {
                (disturbed ? a.disturbed : a.crowded) = true;
            }
        }
    }
}

// Something broke the gap of every byte whose gap is not over yet.
void break_gaps()
{
    spoil_recent(ex.world.now, true);
}

void arrive(unsigned char byte)
{
    World& w = ex.world;
    // A stay in the background that no look showed the copy is one it
    // cannot tell from the foreground.
    const bool in_front = w.foreground || !w.background_seen;
    const bool answerable =
        w.present && in_front && !w.stopped && w.prompt_shown && is_raw(w.mode) && w.turn_ours;
    Arrival a = {byte,
                 w.now,
                 answerable,
                 false,
                 false,
                 is_raw(w.mode),
                 !w.foreground && w.other_job_mode,
                 w.arrivals++};
    // Bytes typed before the prompt showed are typed blind: only those
    // after it count as the neighbours of an answer.
    if (w.prompt_shown && w.now - w.last_arrival < KEY_SEQUENCE_GAP_MS) {
        a.crowded = true;
    }
    spoil_recent(w.now, false);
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
    // A mode that cannot be read cannot be told from the tool's own: it
    // must not be one the tool set, whatever else it is.
    const bool unknowable = w.mode_unreadable || w.mode_ambiguous;
    if (unknowable && set_by_the_tool(w.mode)) {
        violate(2, std::string(when) + ": the mode cannot be read, and the terminal holds a "
                                       "mode the tool set");
    }
    if (w.foreground && !unknowable && w.mode != w.mode_on_coming) {
        violate(2, std::string(when) + ": the terminal holds mode " + std::to_string(w.mode) +
                       ", not " + std::to_string(w.mode_on_coming) +
                       ", the mode it had as this copy came to the foreground");
    }
    if (!w.foreground && set_by_the_tool(w.mode)) {
        violate(2,
                std::string(when) + ": in the background, the terminal holds the tool's raw mode");
    }
    if (w.foreground && w.present) {
        for (const Arrival& a : w.queue) {
            if (a.typed_in_raw) {
                violate(6, std::string(when) + ": a key typed at the prompt is left for the shell");
            }
        }
    }
}

// The copy comes (back) to the foreground: the mode it finds is its to give
// back, unless it is still the tool's own raw mode (nobody took the
// terminal meanwhile).
void come_to_foreground()
{
    World& w = ex.world;
    w.foreground = true;
    w.other_job_mode = false;
    // What another job left unread is this copy's queue now: typed blind.
    for (Arrival& a : w.queue) {
        a.typed_for_other = false;
    }
    if (!set_by_the_tool(w.mode)) {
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
    case Event::raw_refused:
        return !w.refuses_raw && !w.takes_part;
    case Event::raw_partial:
        return !w.takes_part && !w.refuses_raw;
    case Event::read_back_fails:
        return !w.read_back_fails;
    case Event::mode_unreadable:
        return !w.mode_unreadable && w.present;
    case Event::short_write:
        return !w.short_write;
    case Event::waits_end_early:
        return !w.waits_end_early;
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
        w.mode_ambiguous = w.mode_ambiguous || w.part_unknown;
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
        if (!w.signals_held && !w.stopped) {
            // Not held: it ends the copy where it is.
            check_given_back("ended by a signal that was not held");
            w.dead = true;
            w.present = false;
            break;
        }
        w.ending_pending = true;
        break;
    case Event::foreground_lost:
        w.foreground = false;
        w.background_seen = false;
        w.other_job_mode = false;
        break;
    case Event::foreground_regained:
        // Back before a look showed the copy that it had left, the
        // terminal is still its own, as far as it can tell.
        if (w.background_seen) {
            come_to_foreground();
        } else {
            w.foreground = true;
            w.other_job_mode = false;
        }
        break;
    case Event::mode_changed:
        // Set while the terminal does not hold the tool's raw mode (before
        // the tool took it in this stay, or after a shell reset it), or
        // while the copy is stopped (a continue it has not seen yet), it is
        // the mode the tool finds and gives back; set over the raw mode of
        // a running copy, it is not.
        if (!set_by_the_tool(w.mode) || w.continued) {
            w.mode_on_coming = OTHER;
        }
        if (!w.foreground) {
            w.other_job_mode = true;  // the job in the foreground set its own mode
        }
        w.mode_ambiguous = w.mode_ambiguous || w.part_unknown;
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
    case Event::raw_refused:
        w.refuses_raw = true;
        break;
    case Event::raw_partial:
        w.takes_part = true;
        break;
    case Event::read_back_fails:
        w.read_back_fails = true;
        break;
    case Event::mode_unreadable:
        w.mode_unreadable = true;
        break;
    case Event::short_write:
        w.short_write = true;
        break;
    case Event::waits_end_early:
        w.waits_end_early = true;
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
        const bool waits_for_key =
            w.foreground && w.prompt_shown && w.turn_ours && !w.output_paused && is_raw(w.mode);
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
    view.mode_known = !w.mode_unreadable;
    view.holds_raw_mode = view.mode_known && w.raw != 0 && w.mode == w.raw;
    view.holds_part_of_raw = view.mode_known && w.left != 0 && w.mode == w.left;
    if (!w.foreground) {
        w.background_seen = true;
    }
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

ModeRead read_mode(void*)
{
    choice_point("read_mode", 0);
    World& w = ex.world;
    if (w.mode_unreadable || w.unreadable_once) {
        w.unreadable_once = false;
        return ModeRead::unreadable;
    }
    w.found = w.mode;
    if (w.raw != 0 && w.mode == w.raw) {
        return ModeRead::raw;
    }
    return w.left != 0 && w.mode == w.left ? ModeRead::part_of_raw : ModeRead::other;
}

void remember_mode(void*)
{
    World& w = ex.world;
    w.saved = w.found;
    w.raw = RAW + w.found;
}

// Sets a mode as a kernel does: all of it, part of it (and says it did),
// or none.
bool set_mode(void*, bool raw)
{
    World& w = ex.world;
    const int wanted = raw ? w.raw : w.saved;
    if (!w.foreground && w.background_seen && w.other_job_mode && !w.mode_unreadable &&
        wanted != w.mode) {
        violate(6, "in the background, the mode another job set is changed");
    }
    w.part_unknown = false;
    if (!raw) {
        w.mode = w.saved;
        return true;
    }
    if (w.refuses_raw) {
        return false;
    }
    if (w.read_back_fails) {
        // What it left cannot be read either.
        w.read_back_fails = false;
        w.unreadable_once = true;
        w.part_unknown = true;
        w.mode = PART + w.saved;
        w.left = 0;
        return true;
    }
    w.mode = w.takes_part ? PART + w.saved : w.raw;
    w.left = w.mode;
    return true;
}

bool continue_pending(void*)
{
    return ex.world.continued;
}

// The world may act just after the drop: a byte that comes between the
// drop and the prompt's write.
bool drop_typed(void*)
{
    World& w = ex.world;
    // Only once a look showed the copy the background can it tell.
    if (!w.foreground && w.background_seen) {
        for (const Arrival& a : w.queue) {
            if (a.typed_for_other) {
                violate(6, "in the background, input typed for another job is dropped");
            }
        }
    }
    const bool any = !w.queue.empty();
    flush_input();
    choice_point("drop_typed", 0);
    return any;
}

bool input_queued(void*)
{
    return !ex.world.queue.empty();
}

void hold_signals(void*)
{
    ex.world.signals_held = true;
}

void let_signals_through(void*)
{
    World& w = ex.world;
    w.signals_held = false;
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
        w.stopped = true;
        choice_point("stopped", 0);
        w.stopped = false;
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
    w.signals_held = false;  // released for the read
    if (w.foreground) {
        // Back in the foreground already: the read (which does not block)
        // takes a byte, if one is queued, and nothing stops.
        if (!w.queue.empty()) {
            w.queue.erase(w.queue.begin());
            return BackgroundStop::took_a_byte;
        }
        return BackgroundStop::continued;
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
        if (timeout_ms > 0 && !w.waits_end_early) {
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
    if (timeout_ms > 0 && !w.waits_end_early) {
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

void release_signals(void*)
{
    ex.world.signals_held = false;
}

// While output is paused the world may act before the write is refused;
// otherwise it acts once the text is out (a byte that arrives between the
// dialogue's drop and its write is one typed as the prompt appears).
long write_some(void*, const char* bytes, std::size_t length)
{
    World& w = ex.world;
    if (w.short_write && length > 1 && !w.output_paused && w.present) {
        w.short_write = false;
        length /= 2;
    }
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

// Judges every answer, a decline included, from what the world saw: a key
// answers only if each of its bytes came while it could answer and nothing
// broke its gap; a Y repairs only if it came alone.
void check_answer(int key)
{
    const World& w = ex.world;
    if (key < 0 || w.dead) {
        return;
    }
    if (w.key_bytes.empty()) {
        violate(1, "a key answered with no byte read");
        return;
    }
    const std::string which = key == 'Y' ? "a Y" : "a declining key";
    for (const Arrival& a : w.key_bytes) {
        if (!a.answerable) {
            violate(1, which + " typed while the prompt could not be answered (not whole on "
                               "screen, not in raw mode, not in the foreground, stopped or "
                               "without the turn) answered");
            return;
        }
        if (a.disturbed) {
            violate(1, which + " with a stop or a flush within its gap answered");
            return;
        }
    }
    if (key != 'Y') {
        return;
    }
    if (w.key_bytes.front().crowded) {
        violate(1, "a Y with another byte within its gap repaired");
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
    dialogue_pass_turn_on(dialogue);  // once the outcome is out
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
    if (w.signals_held) {
        violate(6, "signals are still held after the give-back");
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
    static const char* const CHECKS[] = {
        "",
        "1. only a lone Y after the whole prompt repairs",
        "2. the mode given back",
        "3. the prompt shown again after a stop",
        "4. no endless wait or spin",
        "5. the turn",
        "6. signals, another job and the shell's input left alone"};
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
