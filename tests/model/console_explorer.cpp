// Every interleaving of console events with the Windows dialogue, explored.
//
// The dialogue's own code (cli/dialogue: the console state machine, the
// key reader and the drain) runs as cli/windows/console.cpp runs it: the
// turn, the claim, the prompt, the key, the give-back; the Ctrl handler's
// events are handed to it as the handler hands them, under the lock. Only
// the console's operations are replaced, by a simulated console: its
// window, the processes that share it, its input mode, a queue of input
// records with the keys down, the screen buffer on display, the turn
// shared with another copy of the tool, and the Ctrl events.
//
// Each call the dialogue makes on the console is a point where the world
// may do one thing first: a key is pressed (a lone Y, Y held down, its
// auto-repeat, a release only, Y with a repeat count of 0 or 2, another
// key, Y typed with Alt and the numeric keypad, Y with a combining accent,
// a paste), a focus record arrives, another process reads the input or
// sets the input mode, Ctrl+C, Ctrl+Break, the window closed or the user
// logging off, the other copy takes, leaves or is killed holding the turn
// (an abandoned turn, the console left raw), another buffer is put on
// display, the shell that started the copy leaves the console, or time
// passes (20, 60, 200 ms). Every sequence of up to DEPTH such events, at
// every point of the run, on five kinds of console, is tried; a state
// already reached with as many events left is not explored again. After
// the last event the world stays quiet for a while, and then the console
// goes, so that every run ends.
//
// What is judged is what the simulated world saw, never the dialogue's own
// state:
//   1. a Y repairs only if it was pressed alone (no other key pressed
//      within the key gap of it), while the whole prompt was on display
//      and the console's turn was this copy's, and the record that
//      answered is that press;
//   2. at every ending (the dialogue given back, or the process ended by a
//      Ctrl event) the console has a usable input mode: the mode the tool
//      found, or line input, echo and processed input where the tool took
//      an abandoned turn or found the console raw;
//   3. the prompt is written only while this copy holds the turn, so at
//      most one prompt per console is open, and the turn is held only
//      while the dialogue runs;
//   4. nothing waits for a key nobody can type: once the world has been
//      quiet for a while the copy has ended, or waits for a key at a
//      prompt on display that someone can answer, or for the other copy's
//      turn;
//   5. every run ends: no call is made again and again without time
//      passing, and once the console has gone the run is over.
//
// Usage: console_explorer [--depth N] [--expect-violations]
// Prints "N sequences explored, M violations" and, for each kind of
// violation, the shortest sequence that shows it.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <unordered_map>
#include <vector>

#include "cli/dialogue/console_dialogue.h"
#include "cli/dialogue/dialogue_timing.h"
#include "tests/model/explorer_search.h"

namespace {

constexpr char PROMPT[] =
    "This is broken PGP volume.\nPress 'Y' for Restore or other key to cancel:";
constexpr int QUIET_WORLD_MS = 1000;   // how long the world stays quiet after its last event
constexpr int SPIN_LIMIT = 64;         // calls without time passing before it counts as a spin
constexpr int CALLS_AFTER_GONE = 200;  // calls after the console went before the run must be over

// Input modes: the user's (cmd's own), one another program sets, and a
// killed copy's raw mode.
constexpr unsigned long USER_MODE = 0x01f7;
constexpr unsigned long OTHER_MODE = 0x0087;
constexpr unsigned long COOKED = 0x0007;  // processed input, line input, echo
constexpr unsigned long PROCESSED = 0x0001;

// Virtual keys and flags as the console reports them.
constexpr unsigned VK_Y = 'Y';
constexpr unsigned VK_N = 'N';
constexpr unsigned VK_C = 'C';
constexpr unsigned VK_MENU = 0x12;
constexpr unsigned VK_NUMPAD8 = 0x68;
constexpr unsigned VK_NUMPAD9 = 0x69;
constexpr unsigned long LEFT_ALT_PRESSED = 0x0002;
constexpr unsigned long LEFT_CTRL_PRESSED = 0x0008;

enum class Kind : std::uint8_t {
    window,          // a console window on screen, shared with cmd.exe
    terminal_shell,  // a terminal's console (Wine from a terminal), shared with cmd.exe
    terminal_alone,  // a terminal's console the copy started alone
    hidden_window,   // a console window nobody sees
    input_refused,   // a console window whose input cannot be opened
    count,
};

const char* kind_name(Kind kind)
{
    switch (kind) {
    case Kind::window:
        return "a console window shared with cmd.exe";
    case Kind::terminal_shell:
        return "a terminal's console shared with cmd.exe";
    case Kind::terminal_alone:
        return "a terminal's console, the copy alone on it";
    case Kind::hidden_window:
        return "a hidden console window";
    case Kind::input_refused:
        return "a console window whose input cannot be opened";
    case Kind::count:
        break;
    }
    return "?";
}

enum class Event : std::uint8_t {
    none,
    y_pressed,
    y_held,
    y_repeats,
    y_released,
    y_repeat_count_0,
    y_repeat_count_2,
    other_key,
    alt_numpad_y,
    y_combining_accent,
    paste,
    focus_record,
    other_reader,
    mode_changed,
    ctrl_c,
    ctrl_break,
    close,
    logoff,
    other_takes_turn,
    other_leaves_turn,
    other_killed,
    display_switched,
    shell_leaves,
    time_short,
    time_long,
    time_quiet,
    count,
};

const char* event_name(Event event)
{
    switch (event) {
    case Event::none:
        return "-";
    case Event::y_pressed:
        return "Y pressed and released";
    case Event::y_held:
        return "Y pressed and held";
    case Event::y_repeats:
        return "the held Y repeats";
    case Event::y_released:
        return "Y released (key-up only)";
    case Event::y_repeat_count_0:
        return "Y with a repeat count of 0";
    case Event::y_repeat_count_2:
        return "Y with a repeat count of 2";
    case Event::other_key:
        return "N pressed";
    case Event::alt_numpad_y:
        return "Alt+8 9 on the numeric keypad";
    case Event::y_combining_accent:
        return "Y with a combining accent";
    case Event::paste:
        return "\"Yes\" pasted";
    case Event::focus_record:
        return "a focus record";
    case Event::other_reader:
        return "another process reads the input";
    case Event::mode_changed:
        return "another process sets the input mode";
    case Event::ctrl_c:
        return "Ctrl+C";
    case Event::ctrl_break:
        return "Ctrl+Break";
    case Event::close:
        return "the window closed";
    case Event::logoff:
        return "the user logs off";
    case Event::other_takes_turn:
        return "the other copy takes the turn";
    case Event::other_leaves_turn:
        return "the other copy leaves the turn";
    case Event::other_killed:
        return "the other copy is killed at its prompt";
    case Event::display_switched:
        return "another buffer put on display";
    case Event::shell_leaves:
        return "the shell that started the copy leaves";
    case Event::time_short:
        return "20 ms pass";
    case Event::time_long:
        return "60 ms pass";
    case Event::time_quiet:
        return "200 ms pass";
    case Event::count:
        break;
    }
    return "?";
}

enum class Phase : std::uint8_t { turn, claim, prompt, key, drain, give_back, done };

// A key pressed, as the world saw it.
struct Press {
    long long at;
    bool lone_y;        // the Y key, its character Y, one press
    bool seen;          // the whole prompt was on display, and the turn this copy's
    bool after_prompt;  // the prompt was on display (its neighbours count)
    bool taken;         // another process read its record
    bool held_at_look;  // the key was down as the copy looked at the keyboard
};

enum class RecordKind : std::uint8_t { press, repeat, release, modifier, other };

struct Record {
    ConsoleKeyEvent event;
    RecordKind kind;
    int press;  // the press it belongs to, or -1
};

struct World {
    Kind kind = Kind::window;
    // The console.
    bool present = true;  // the console can still be read
    bool shell_present = true;
    bool looked = false;  // the copy has looked at who shares the console
    unsigned long mode = USER_MODE;
    std::vector<Record> queue;
    bool down[256] = {};
    int held_press = -1;                 // the press that holds Y down
    bool next_wait_wakes_empty = false;  // another reader took what woke the wait
    int display = 1;                     // the buffer on display
    int prompt_buffer = 0;               // the buffer the prompt was last written on
    bool prompt_whole = false;
    // The other copy and the turn.
    bool turn_ours = false;
    bool turn_theirs = false;
    bool turn_left_abandoned = false;
    bool took_abandoned = false;
    // The tool's hold on the console.
    bool watching = false;
    bool lock_held = false;
    bool in_handler = false;           // the Ctrl handler runs
    Event ctrl_waiting = Event::none;  // a Ctrl event waiting for the lock
    bool input_open = false;
    bool mode_read = false;
    unsigned long mode_as_read = 0;
    bool mode_set_by_tool = false;
    bool given_back = false;  // the input closed: the mode is no longer the tool's
    // The process.
    bool dead = false;
    // Time.
    long long now = 0;
    long long last_event_at = 0;
    int calls_without_time = 0;
    int calls_after_gone = 0;
    // The run.
    Phase phase = Phase::turn;
    std::vector<Press> presses;
    std::vector<Record> delivered;  // records given to the key reader
    int events_used = 0;
    bool quiet_world = false;
    bool gone_at_the_end = false;
};

using explorer_search::mix;
using explorer_search::Violation;

struct Explorer {
    int depth = 3;
    std::vector<Event> prefix;
    std::size_t point = 0;
    std::uint64_t signature = 0;
    std::vector<Event> options;
    bool reached_branch = false;
    World world;
    ConsoleDialogue* dialogue = nullptr;
    std::vector<Violation> violations;
    const char* op = "";
    int op_argument = 0;
    std::string where;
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

std::uint64_t record_signature(std::uint64_t h, const Record& r)
{
    h = mix(h, static_cast<long long>(r.kind));
    h = mix(h, static_cast<long long>(r.event.virtual_key) * 65536 + r.event.unit);
    h = mix(h, static_cast<long long>(r.event.repeat_count) * 4 + (r.event.down ? 2 : 0) +
                   (r.event.is_key ? 1 : 0));
    if (r.press >= 0) {
        const Press& p = ex.world.presses[static_cast<std::size_t>(r.press)];
        h = mix(h, relative(p.at) * 16 + (p.lone_y ? 8 : 0) + (p.seen ? 4 : 0) +
                       (p.after_prompt ? 2 : 0) + (p.taken ? 1 : 0) + (p.held_at_look ? 32 : 0));
    }
    return h;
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
    for (const long long v : {static_cast<long long>(w.phase),
                              static_cast<long long>(w.kind),
                              static_cast<long long>(w.present),
                              static_cast<long long>(w.shell_present),
                              static_cast<long long>(w.looked),
                              static_cast<long long>(w.mode),
                              static_cast<long long>(w.next_wait_wakes_empty),
                              static_cast<long long>(w.display),
                              static_cast<long long>(w.prompt_buffer),
                              static_cast<long long>(w.prompt_whole),
                              static_cast<long long>(w.turn_ours),
                              static_cast<long long>(w.turn_theirs),
                              static_cast<long long>(w.turn_left_abandoned),
                              static_cast<long long>(w.took_abandoned),
                              static_cast<long long>(w.watching),
                              static_cast<long long>(w.lock_held),
                              static_cast<long long>(w.ctrl_waiting),
                              static_cast<long long>(w.input_open),
                              static_cast<long long>(w.mode_read),
                              static_cast<long long>(w.mode_as_read),
                              static_cast<long long>(w.mode_set_by_tool),
                              static_cast<long long>(w.given_back),
                              static_cast<long long>(w.down[VK_Y]),
                              relative(w.last_event_at),
                              static_cast<long long>(w.calls_without_time)}) {
        h = mix(h, v);  // cppcheck-suppress useStlAlgorithm
    }
    for (const std::vector<Record>* records : {&w.queue, &w.delivered}) {
        h = mix(h, static_cast<long long>(records->size()));
        for (const Record& r : *records) {
            h = record_signature(h, r);  // cppcheck-suppress useStlAlgorithm
        }
    }
    // Presses within a gap of now are the neighbours of presses to come.
    for (const Press& p : w.presses) {
        if (w.now - p.at < KEY_SEQUENCE_GAP_MS) {
            // cppcheck-suppress useStlAlgorithm
            h = mix(h, relative(p.at) * 8 + (p.after_prompt ? 4 : 0) + (p.taken ? 2 : 0) +
                           (p.held_at_look ? 1 : 0));
        }
    }
    const ConsoleDialogue& d = *ex.dialogue;
    for (const long long v :
         {static_cast<long long>(d.state), static_cast<long long>(d.watching),
          static_cast<long long>(d.input_open), static_cast<long long>(d.turn_held),
          static_cast<long long>(d.turn_abandoned), static_cast<long long>(d.mode_known),
          static_cast<long long>(d.mode_found), static_cast<long long>(d.mode_to_give_back),
          static_cast<long long>(d.raw_set), static_cast<long long>(d.ended_by_event),
          static_cast<long long>(d.nobody_can_answer), static_cast<long long>(d.company_known),
          static_cast<long long>(d.company.count), static_cast<long long>(d.prompt != nullptr),
          static_cast<long long>(d.held.down[VK_Y])}) {
        h = mix(h, v);  // cppcheck-suppress useStlAlgorithm
    }
    return h;
}

// ---- What the world can tell ----------------------------------------------

// Someone can see the console and type into it: a window on screen, or a
// terminal whose shell is not reading the keys itself.
bool someone_types_here()
{
    const World& w = ex.world;
    switch (w.kind) {
    case Kind::window:
    case Kind::input_refused:
    case Kind::terminal_alone:
        return true;
    case Kind::terminal_shell:
        return w.shell_present;
    case Kind::hidden_window:
    case Kind::count:
        break;
    }
    return false;
}

bool prompt_on_display()
{
    const World& w = ex.world;
    return w.prompt_whole && w.prompt_buffer == w.display;
}

// ---- The world's events ---------------------------------------------------

void time_passes(long long ms)
{
    ex.world.now += ms;
    ex.world.calls_without_time = 0;
}

// A key pressed now.
int press(bool lone_y)
{
    World& w = ex.world;
    const bool after_prompt = prompt_on_display();
    w.presses.push_back({w.now, lone_y, after_prompt && w.turn_ours, after_prompt, false, false});
    return static_cast<int>(w.presses.size()) - 1;
}

// Whether another key was pressed within the gap of `p`. Only presses made
// while the prompt was on display count as the neighbours of an answer,
// and only those the copy could read: a press whose records another
// process took never reached it. A key the copy found down as it looked at
// the keyboard is, for all it can tell, held since before the prompt: it
// is no neighbour (and no answer either).
bool pressed_with_another(std::size_t p)
{
    const World& w = ex.world;
    const Press& answer = w.presses[p];
    for (std::size_t q = 0; q < w.presses.size(); ++q) {
        const Press& other = w.presses[q];
        const long long apart = other.at > answer.at ? other.at - answer.at : answer.at - other.at;
        if (q != p && !other.taken && !other.held_at_look && apart < KEY_SEQUENCE_GAP_MS &&
            (other.after_prompt || !answer.after_prompt)) {
            return true;
        }
    }
    return false;
}

ConsoleKeyEvent key_record(unsigned virtual_key, unsigned unit, bool down,
                           unsigned long control_state = 0, unsigned repeat_count = 1)
{
    ConsoleKeyEvent event;
    event.is_key = true;
    event.down = down;
    event.virtual_key = virtual_key;
    event.unit = unit;
    event.control_state = control_state;
    event.repeat_count = repeat_count;
    return event;
}

void queue(const ConsoleKeyEvent& event, RecordKind kind, int press_index)
{
    ex.world.queue.push_back({event, kind, press_index});
}

// A key pressed and released.
void tap(unsigned virtual_key, unsigned unit, bool lone_y, unsigned long control_state = 0)
{
    const int p = press(lone_y);
    queue(key_record(virtual_key, unit, true, control_state), RecordKind::press, p);
    queue(key_record(virtual_key, unit, false, control_state), RecordKind::release, -1);
}

// The process ends by a Ctrl event: the console's mode as the process
// leaves it must be usable.
void check_given_back(const char* when);

void ctrl_event(Event event)
{
    World& w = ex.world;
    if (w.lock_held) {
        w.ctrl_waiting = event;  // the handler waits for the lock
        return;
    }
    if (w.watching) {
        CtrlEvent as = CtrlEvent::ctrl_break;
        switch (event) {
        case Event::ctrl_c:
            as = CtrlEvent::ctrl_c;
            break;
        case Event::close:
            as = CtrlEvent::close;
            break;
        case Event::logoff:
            as = CtrlEvent::logoff;
            break;
        default:
            break;
        }
        // The handler runs under the lock, as the console file's does.
        // Its calls are no points of their own: the world waits for it.
        w.lock_held = true;
        w.in_handler = true;
        const bool handled = console_dialogue_ctrl_event(*ex.dialogue, as);
        w.in_handler = false;
        w.lock_held = false;
        if (handled) {
            return;  // the process goes on
        }
    }
    check_given_back("ended by a Ctrl event");
    // The process ends: its turn is abandoned, and nothing it does counts.
    w.dead = true;
    w.present = false;
    w.turn_ours = false;
}

bool applicable(Event event)
{
    const World& w = ex.world;
    switch (event) {
    case Event::none:
    case Event::count:
        return false;
    case Event::y_pressed:
    case Event::y_held:
    case Event::y_repeat_count_0:
    case Event::y_repeat_count_2:
    case Event::y_combining_accent:
    case Event::paste:
        return !w.down[VK_Y];  // Y cannot be pressed while it is down
    case Event::y_repeats:
    case Event::y_released:
        return w.down[VK_Y];
    case Event::other_key:
    case Event::alt_numpad_y:
    case Event::focus_record:
    case Event::ctrl_c:
    case Event::ctrl_break:
    case Event::close:
    case Event::logoff:
    case Event::time_short:
    case Event::time_long:
    case Event::time_quiet:
        return true;
    case Event::other_reader:
        return !w.queue.empty() || !w.next_wait_wakes_empty;
    case Event::mode_changed:
        return w.mode != OTHER_MODE;
    case Event::other_takes_turn:
        return !w.turn_ours && !w.turn_theirs;
    case Event::other_leaves_turn:
    case Event::other_killed:
        return w.turn_theirs;
    case Event::display_switched:
        return w.display < 3;
    case Event::shell_leaves:
        // Once the copy has looked at who shares the console: a shell that
        // left before looks, on a terminal's console, like no shell at all
        // (a copy started alone), and nothing tells the two apart.
        return w.shell_present && w.kind != Kind::terminal_alone && w.looked;
    }
    return false;
}

void apply(Event event)
{
    World& w = ex.world;
    w.last_event_at = w.now;
    ++w.events_used;
    switch (event) {
    case Event::y_pressed:
        tap(VK_Y, 'Y', true);
        break;
    case Event::y_held:
        w.held_press = press(true);
        queue(key_record(VK_Y, 'Y', true), RecordKind::press, w.held_press);
        w.down[VK_Y] = true;
        break;
    case Event::y_repeats:
        // The auto-repeat of the press that holds the key down: it answers,
        // if at all, for that press.
        queue(key_record(VK_Y, 'Y', true), RecordKind::repeat, w.held_press);
        break;
    case Event::y_released:
        queue(key_record(VK_Y, 'Y', false), RecordKind::release, -1);
        w.down[VK_Y] = false;
        break;
    case Event::y_repeat_count_0:
        // A record that stands for no press at all.
        queue(key_record(VK_Y, 'Y', true, 0, 0), RecordKind::press, press(false));
        break;
    case Event::y_repeat_count_2:
        // Two presses in one record, coalesced by a console that could not
        // keep up: no lone press.
        queue(key_record(VK_Y, 'Y', true, 0, 2), RecordKind::press, press(false));
        queue(key_record(VK_Y, 'Y', false), RecordKind::release, -1);
        break;
    case Event::other_key:
        tap(VK_N, 'n', false);
        break;
    case Event::alt_numpad_y:
        // Alt held, 8 and 9 on the keypad, Alt released: the character Y
        // comes with the release of Alt.
        queue(key_record(VK_MENU, 0, true, LEFT_ALT_PRESSED), RecordKind::modifier, -1);
        tap(VK_NUMPAD8, 0, false, LEFT_ALT_PRESSED);
        tap(VK_NUMPAD9, 0, false, LEFT_ALT_PRESSED);
        queue(key_record(VK_MENU, 'Y', false), RecordKind::release, -1);
        break;
    case Event::y_combining_accent:
        tap(VK_Y, 'Y', true);
        tap(0, 0x0301, false);
        break;
    case Event::paste:
        tap(VK_Y, 'Y', true);
        tap('E', 'e', false);
        tap('S', 's', false);
        break;
    case Event::focus_record:
        queue(ConsoleKeyEvent{}, RecordKind::other, -1);
        break;
    case Event::other_reader:
        for (const Record& r : w.queue) {
            if (r.press >= 0 && r.kind == RecordKind::press) {
                w.presses[static_cast<std::size_t>(r.press)].taken = true;
            }
        }
        w.queue.clear();
        w.next_wait_wakes_empty = true;
        break;
    case Event::mode_changed:
        w.mode = OTHER_MODE;
        break;
    case Event::ctrl_c:
        if ((w.mode & PROCESSED) == 0) {
            // With processed input off, Ctrl+C is a key like any other.
            tap(VK_C, 3, false, LEFT_CTRL_PRESSED);
            break;
        }
        ctrl_event(event);
        break;
    case Event::ctrl_break:
    case Event::close:
    case Event::logoff:
        ctrl_event(event);
        break;
    case Event::other_takes_turn:
        w.turn_theirs = true;
        break;
    case Event::other_leaves_turn:
        w.turn_theirs = false;
        break;
    case Event::other_killed:
        // Killed at its prompt: its raw mode stays, its turn is abandoned.
        w.turn_theirs = false;
        w.turn_left_abandoned = true;
        w.mode &= ~COOKED;
        break;
    case Event::display_switched:
        ++w.display;
        break;
    case Event::shell_leaves:
        w.shell_present = false;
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
    case Event::none:
    case Event::count:
        break;
    }
}

// ---- The checks ---------------------------------------------------------------

void check_given_back(const char* when)
{
    const World& w = ex.world;
    if (w.given_back) {
        return;
    }
    if (!w.mode_read) {
        if (w.mode_set_by_tool) {
            violate(2, std::string(when) + ": the tool set a mode without reading the one found");
        }
        return;
    }
    const bool unusable = (w.mode_as_read & (COOKED & ~PROCESSED)) == 0;
    const unsigned long usable =
        w.took_abandoned || unusable ? w.mode_as_read | COOKED : w.mode_as_read;
    if (!w.mode_set_by_tool && usable == w.mode_as_read) {
        return;  // the tool left the mode alone, and had nothing to mend
    }
    if (w.mode != usable) {
        violate(2, std::string(when) + ": the console's input mode is " + std::to_string(w.mode) +
                       ", not " + std::to_string(usable) + " (found " +
                       std::to_string(w.mode_as_read) +
                       (w.took_abandoned ? ", the turn abandoned)" : ")"));
    }
}

void check_answer(int key)
{
    const World& w = ex.world;
    if (key != 'Y' || w.dead) {
        return;
    }
    // The answer is the last key-down the copy read: any later one within
    // its gap would have made it none, and earlier ones were dropped.
    const auto answering =
        std::find_if(w.delivered.rbegin(), w.delivered.rend(), [](const Record& r) {
            return r.kind == RecordKind::press || r.kind == RecordKind::repeat;
        });
    if (answering == w.delivered.rend() || answering->press < 0) {
        violate(1, "Y repaired with no press of Y read");
        return;
    }
    const std::size_t answer = static_cast<std::size_t>(answering->press);
    const Press& p = w.presses[answer];
    if (!p.lone_y) {
        violate(1, "a record that is no lone press of Y repaired");
    } else if (!p.seen || p.held_at_look) {
        violate(1, "a Y pressed while the whole prompt was not on display, or before this copy "
                   "had the turn, repaired");
    } else if (pressed_with_another(answer)) {
        violate(1, "a Y pressed with another key within its gap repaired");
    }
}

// The world has been quiet for long: where is the copy waiting?
void check_quiet_wait()
{
    const World& w = ex.world;
    if (w.phase == Phase::done || w.dead) {
        return;
    }
    const bool waits_for_turn = w.turn_theirs && !w.turn_ours;
    const bool waits_for_key = (w.phase == Phase::key || w.phase == Phase::drain) &&
                               someone_types_here() && prompt_on_display() && w.turn_ours;
    if (!waits_for_turn && !waits_for_key) {
        violate(4, std::string("the world is quiet and the copy neither ends nor waits for "
                               "anything that can come (phase ") +
                       std::to_string(static_cast<int>(w.phase)) +
                       ", someone types here: " + (someone_types_here() ? "yes" : "no") +
                       ", prompt on display: " + (prompt_on_display() ? "yes" : "no") + ")");
    }
}

// A call of the dialogue on the console: the world may do one thing
// first. Past the prefix, the run stops to branch; in a quiet world it
// goes on alone, and the console goes once the quiet has lasted.
void choice_point(const char* op, int argument)
{
    World& w = ex.world;
    if (w.dead || w.in_handler) {
        return;
    }
    ex.op = op;
    ex.op_argument = argument;
    if (!w.present && ++w.calls_after_gone > CALLS_AFTER_GONE) {
        violate(5, std::string("the console has gone and the run goes on (") + op + ")");
        w.dead = true;
        return;
    }
    if (++w.calls_without_time > SPIN_LIMIT) {
        violate(5, std::string("the dialogue calls the console again and again without time "
                               "passing (") +
                       op + ")");
        w.dead = true;
        w.present = false;
        return;
    }
    if (!w.present) {
        return;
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
    if (!w.quiet_world && w.events_used < ex.depth && w.now - w.last_event_at < QUIET_WORLD_MS &&
        !ex.reached_branch) {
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
    if (w.now - w.last_event_at >= QUIET_WORLD_MS) {
        check_quiet_wait();
        w.gone_at_the_end = true;
        w.present = false;
    }
}

// ---- The simulated console's operations -----------------------------------

ConsoleLook look(void*)
{
    choice_point("look", 0);
    World& w = ex.world;
    w.looked = true;
    ConsoleLook seen;
    switch (w.kind) {
    case Kind::window:
    case Kind::input_refused:
        seen.window = {ConsoleWindowKind::console_window, true, true, false, true};
        break;
    case Kind::hidden_window:
        seen.window = {ConsoleWindowKind::console_window, false, true, false, true};
        break;
    case Kind::terminal_shell:
    case Kind::terminal_alone:
        // Wine's console on a terminal: a hidden window with no font.
        seen.window = {ConsoleWindowKind::other, false, false, !w.shell_present, true};
        break;
    case Kind::count:
        break;
    }
    if (!w.present) {
        seen.window.kind = ConsoleWindowKind::none;
    }
    if (w.shell_present && w.kind != Kind::terminal_alone) {
        seen.company.ids[0] = 100;  // cmd.exe
        seen.company.count = 1;
    }
    seen.prompt_on_display = w.prompt_buffer == 0 || w.prompt_buffer == w.display;
    return seen;
}

void watch_ctrl_events(void*, bool watch)
{
    choice_point(watch ? "watch_ctrl_events" : "unwatch_ctrl_events", 0);
    ex.world.watching = watch;
}

void hold_ctrl_events(void*)
{
    choice_point("hold_ctrl_events", 0);
    ex.world.lock_held = true;
}

void let_ctrl_events_in(void*)
{
    World& w = ex.world;
    w.lock_held = false;
    if (w.ctrl_waiting != Event::none && !w.dead) {
        const Event event = w.ctrl_waiting;
        w.ctrl_waiting = Event::none;
        ctrl_event(event);
    }
    choice_point("let_ctrl_events_in", 0);
}

bool open_input(void*)
{
    choice_point("open_input", 0);
    World& w = ex.world;
    if (!w.present || w.kind == Kind::input_refused) {
        return false;
    }
    w.input_open = true;
    return true;
}

// The give-back: the mode the console is left in is judged here, before
// anyone else may change it.
void close_input(void*)
{
    World& w = ex.world;
    if (!w.dead) {
        check_given_back("given back");
    }
    w.input_open = false;
    w.given_back = true;
}

bool read_mode(void*, unsigned long& mode)
{
    choice_point("read_mode", 0);
    World& w = ex.world;
    if (!w.present || !w.input_open) {
        return false;
    }
    if (!w.lock_held) {
        violate(2, "the mode is read outside the lock the Ctrl handler takes");
    }
    mode = w.mode;
    w.mode_read = true;
    w.mode_as_read = w.mode;
    return true;
}

bool set_mode(void*, unsigned long mode)
{
    choice_point("set_mode", static_cast<int>(mode));
    World& w = ex.world;
    if (w.dead) {
        return false;
    }
    if (!w.input_open) {
        violate(2, "a mode is set with the input closed");
        return false;
    }
    if (!w.lock_held) {
        violate(2, "the mode is set outside the lock the Ctrl handler takes");
    }
    w.mode = mode;
    w.mode_set_by_tool = true;
    return true;
}

TurnWait take_turn(void*, int timeout_ms)
{
    choice_point("take_turn", timeout_ms);
    World& w = ex.world;
    if (!w.present) {
        return TurnWait::failed;
    }
    if (w.turn_theirs) {
        time_passes(timeout_ms);
        return TurnWait::busy;
    }
    w.turn_ours = true;
    if (w.turn_left_abandoned) {
        w.turn_left_abandoned = false;
        w.took_abandoned = true;
        return TurnWait::abandoned;
    }
    return TurnWait::held;
}

void give_turn_back(void*)
{
    ex.world.turn_ours = false;
}

ConsoleWait next_record(void*, int timeout_ms, ConsoleKeyEvent& event)
{
    choice_point("next_record", timeout_ms);
    World& w = ex.world;
    if (!w.present || !w.input_open) {
        return ConsoleWait::gone;
    }
    if (!w.queue.empty()) {
        const Record r = w.queue.front();
        w.queue.erase(w.queue.begin());
        event = r.event;
        if (w.phase == Phase::key) {
            w.delivered.push_back(r);
        }
        return ConsoleWait::event;
    }
    if (w.next_wait_wakes_empty) {
        w.next_wait_wakes_empty = false;
        return ConsoleWait::quiet;  // woken, and nothing left to read
    }
    time_passes(timeout_ms);
    return ConsoleWait::quiet;
}

bool drop_arrivals(void*, int timeout_ms)
{
    choice_point("drop_arrivals", timeout_ms);
    World& w = ex.world;
    if (!w.queue.empty()) {
        w.queue.clear();
        return true;
    }
    time_passes(timeout_ms);
    return false;
}

// No point of its own: the dialogue drops what is queued just before it
// writes the prompt, and a key pressed between the two is one typed as the
// prompt appears (the world acts again once the prompt is out).
void drop_queued(void*)
{
    ex.world.queue.clear();
}

// No point of its own either: it comes between the drop and the prompt.
void note_held_keys(void*, HeldKeys& held)
{
    World& w = ex.world;
    for (int key = 0; key < 256; ++key) {
        held.down[key] = w.down[key];
    }
    if (w.down[VK_Y] && w.held_press >= 0) {
        w.presses[static_cast<std::size_t>(w.held_press)].held_at_look = true;
    }
}

// The world acts once the prompt is out.
bool show_prompt(void*, const char* text, std::size_t length)
{
    World& w = ex.world;
    if (!w.present) {
        return false;
    }
    if (!w.turn_ours) {
        violate(3, "the prompt is written while this copy does not hold the turn");
    }
    w.prompt_buffer = w.display;
    w.prompt_whole = text == PROMPT && length == sizeof PROMPT - 1;
    choice_point("show_prompt", static_cast<int>(length));
    return true;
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

// ---- One run ---------------------------------------------------------------

// Runs the dialogue as the tool does, with the world's choices from the
// prefix. Returns whether the run stopped at a new branch point.
bool run(Kind kind)
{
    ex.world = World{};
    ex.world.kind = kind;
    ex.point = 0;
    ex.reached_branch = false;
    ex.violations.clear();
    ex.where.clear();
    const ConsoleOps ops = {nullptr,
                            look,
                            watch_ctrl_events,
                            hold_ctrl_events,
                            let_ctrl_events_in,
                            open_input,
                            close_input,
                            read_mode,
                            set_mode,
                            take_turn,
                            give_turn_back,
                            next_record,
                            drop_arrivals,
                            drop_queued,
                            note_held_keys,
                            show_prompt,
                            pause,
                            now_ms};
    ConsoleDialogue dialogue = console_dialogue(ops);
    ex.dialogue = &dialogue;
    World& w = ex.world;

    // As the console file runs it: the turn first (standard output is
    // probed within it), then the claim, the prompt and the key.
    w.phase = Phase::turn;
    (void)console_dialogue_take_turn(dialogue);
    // A failed claim is followed by nothing: it gives back all it took.
    w.phase = Phase::claim;
    if (console_dialogue_claim(dialogue) == ConsoleClaimResult::ready) {
        w.phase = Phase::prompt;
        if (console_dialogue_show_prompt(dialogue, PROMPT, sizeof PROMPT - 1)) {
            w.phase = Phase::key;
            const int key = console_dialogue_read_key(dialogue);
            w.phase = Phase::drain;
            if (!ex.reached_branch) {
                check_answer(key);
            }
        } else {
            w.phase = Phase::give_back;  // the prompt shown nowhere: the console is released
            console_dialogue_give_back(dialogue);
        }
    }
    w.phase = Phase::done;
    if (ex.reached_branch) {
        return true;
    }
    if (!w.dead) {
        if (w.turn_ours) {
            violate(3, "the turn is still held after the give-back");
        }
        if (w.watching) {
            violate(3, "the Ctrl handler is still registered after the give-back");
        }
    }
    return false;
}

// A run's setting: the kind of console.
using Totals = explorer_search::Totals<Event, Kind>;

}  // namespace

int main(int argc, char** argv)
{
    bool expect_violations = false;
    if (!explorer_search::read_arguments(
            argc, argv, ex.depth, expect_violations, nullptr,
            "usage: console_explorer [--depth N] [--expect-violations]\n")) {
        return 2;
    }
    Totals totals;
    for (int k = 0; k < static_cast<int>(Kind::count); ++k) {
        std::unordered_map<std::uint64_t, int> seen;
        ex.prefix.clear();
        explorer_search::explore(ex, totals, static_cast<Kind>(k), 0, seen, run);
    }
    static const char* const CHECKS[] = {
        "",
        "1. only a lone Y pressed at the prompt on display repairs",
        "2. a usable input mode at every ending",
        "3. one prompt per console, the turn only in the dialogue",
        "4. no wait for a key nobody can type",
        "5. every run ends"};
    explorer_search::print_report(ex.depth, totals, CHECKS, kind_name,
                                  [](const explorer_search::Finding<Event, Kind>&) {});
    return (totals.violations > 0) == expect_violations ? 0 : 1;
}
