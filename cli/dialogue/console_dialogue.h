// The dialogue on a Windows console as one state machine, apart from the
// system calls that observe and act on the console (the operations table:
// the Win32 console in cli/windows/console.cpp, or a simulated console in
// the explorer):
//
//   claiming -> ready -> waiting -> ended -> given back
//
// claiming: the Ctrl handler is watching, someone can answer, the console's
//   input is open, this copy holds the console's turn (one dialogue per
//   console), and the mode to give back is known;
// ready: the input is in the tool's raw mode and what was typed before is
//   gone, so the prompt may be shown;
// waiting: the key is read, a tick at a time, looking at the console
//   between ticks;
// ended: an answer, or no answer ever: nobody can answer any more (the
//   shell that started the copy left a terminal's console, the console
//   went), or a Ctrl event ends the process;
// given back: the console holds the mode to give back, the input is
//   closed, the turn is given on and the Ctrl handler is gone.
//
// The Ctrl handler runs on a thread of its own. It is registered before
// anything is taken, and every change of the input's handle or mode is
// made between hold_ctrl_events and let_ctrl_events_in (the platform's one
// lock), so that an event at any moment finds either nothing taken or a
// mode it can give back: console_dialogue_ctrl_event, called under that
// lock, gives the console back before the process ends. The turn is never
// left held by a failed claim: every way out of the claim gives back what
// was taken.
#pragma once

#include <cstddef>

#include "cli/dialogue/console_key.h"
#include "cli/dialogue/console_reach.h"

// How often a wait looks at the console: the longest a prompt nobody can
// answer any more (its shell gone, its buffer no longer on display) is
// left standing.
constexpr int CONSOLE_LOOK_TICK_MS = 200;

// The processes on the console besides this copy (GetConsoleProcessList),
// as many as are kept.
constexpr int CONSOLE_COMPANY_KEPT = 16;
struct ConsoleCompany {
    unsigned long ids[CONSOLE_COMPANY_KEPT] = {};
    int count = 0;  // may exceed CONSOLE_COMPANY_KEPT; the first ones are kept
};

// What one look at the console shows.
struct ConsoleLook {
    ConsoleWindowView window;  // who can answer (console_reach.h)
    ConsoleCompany company;
    bool prompt_on_display = true;  // the buffer the prompt was last shown on is on display
};

enum class TurnWait {
    held,       // this copy holds the turn
    abandoned,  // held, left behind by a copy that ended without giving it back
    busy,       // another copy holds it still after the timeout
    failed,     // the turn cannot be had at all
};

enum class CtrlEvent { ctrl_c, ctrl_break, close, logoff, shutdown };

// The system's side. Each call does one thing and reports; the decisions
// are all made here.
struct ConsoleOps {
    void* context;
    ConsoleLook (*look)(void* context);
    // The Ctrl handler registered (true) or removed (false).
    void (*watch_ctrl_events)(void* context, bool watch);
    // The platform's lock, which the Ctrl handler also takes.
    void (*hold_ctrl_events)(void* context);
    void (*let_ctrl_events_in)(void* context);
    // The console's own input (CONIN$), whatever standard input is.
    bool (*open_input)(void* context);
    void (*close_input)(void* context);
    bool (*read_mode)(void* context, unsigned long& mode);
    bool (*set_mode)(void* context, unsigned long mode);
    // Waits at most `timeout_ms` for the console's turn.
    TurnWait (*take_turn)(void* context, int timeout_ms);
    void (*give_turn_back)(void* context);
    // One record within `timeout_ms`; `quiet` may come early (another
    // reader took the record), `gone` when the input cannot be read.
    ConsoleWait (*next_record)(void* context, int timeout_ms, ConsoleKeyEvent& event);
    // Drops what arrives within `timeout_ms`; true when anything did.
    bool (*drop_arrivals)(void* context, int timeout_ms);
    // Drops every record queued now.
    void (*drop_queued)(void* context);
    void (*note_held_keys)(void* context, HeldKeys& held);
    // Writes the prompt on the screen buffer on display, which later looks
    // then watch (prompt_on_display). False when it could not be written.
    bool (*show_prompt)(void* context, const char* text, std::size_t length);
    void (*pause)(void* context, int ms);
    long long (*now_ms)(void* context);
};

enum class ConsoleState { claiming, ready, waiting, ended, given_back };

struct ConsoleDialogue {
    ConsoleOps ops;
    ConsoleState state;
    bool watching;        // the Ctrl handler is registered
    bool input_open;      // the console's input is open
    bool turn_held;       // this copy holds the console's turn
    bool turn_abandoned;  // as it came, abandoned
    bool mode_known;      // mode_to_give_back has been worked out
    unsigned long mode_found;
    unsigned long mode_to_give_back;
    bool raw_set;            // the tool's raw mode is set and not given back
    bool ended_by_event;     // a Ctrl event ends the process
    bool nobody_can_answer;  // why the dialogue ended, when it did so
    bool company_known;      // `company` holds who shared the console first
    ConsoleCompany company;
    const char* prompt;  // once shown
    std::size_t prompt_length;
    HeldKeys held;  // keys down as the prompt was shown
};

ConsoleDialogue console_dialogue(const ConsoleOps& ops);

// Whether someone can answer at the console `look` shows, for a dialogue
// that first found `first` sharing it: the reach rule, and on a terminal's
// console (no window of its own) the company it began with still there.
// Once every process that shared a terminal's console as the dialogue
// began has left it, the shell that started the copy is gone and reads
// the terminal again: nobody looks at the prompt any more.
bool console_answerable(const ConsoleLook& look, const ConsoleCompany& first);

// Takes the console's turn (and opens its input, and learns the mode to
// give back), waiting while another copy holds it. False when nobody can
// answer or the turn cannot be had; the dialogue has then ended, and what
// was taken is given back by console_dialogue_give_back.
bool console_dialogue_take_turn(ConsoleDialogue& dialogue);

enum class ConsoleClaimResult { ready, nobody_can_answer, failed };

// Makes the console ready for the prompt: the turn, raw mode, typed-ahead
// input dropped. On any failure everything taken is given back.
ConsoleClaimResult console_dialogue_claim(ConsoleDialogue& dialogue);

// Shows the prompt on the buffer on display; keys typed before it was
// whole are dropped, and keys held down now are no answer until released.
// False when it could not be shown.
bool console_dialogue_show_prompt(ConsoleDialogue& dialogue, const char* prompt,
                                  std::size_t length);

// Reads the answer (read_fresh_key over the dialogue's records), drops
// what came with it, and gives the console back. A prompt whose buffer
// left the display is shown again, keys typed meanwhile dropped; a key
// whose gap that interrupted is no answer (-1), and so is every key once
// nobody can answer any more.
int console_dialogue_read_key(ConsoleDialogue& dialogue);

// The one way out: the mode given back where the tool set it or found it
// unusable, the input closed, the turn given on, the handler removed. Safe
// in any state, and more than once.
void console_dialogue_give_back(ConsoleDialogue& dialogue);

// A Ctrl event, on the handler's thread, under the platform's lock. The
// console gets its mode back at once, and the dialogue is over: true when
// the event is handled (the process goes on), false when the system's
// default handling must end the process.
bool console_dialogue_ctrl_event(ConsoleDialogue& dialogue, CtrlEvent event);
