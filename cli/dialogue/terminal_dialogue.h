// The dialogue on a terminal as one state machine, apart from the system
// calls that observe and act on the terminal (the operations table: the
// POSIX terminal in cli/posix/terminal.cpp, or a simulated terminal in the
// tests, the explorer and the fuzz targets):
//
//   claiming -> ready -> waiting -> ended -> given back
//
// claiming: until this copy's process group is in the terminal's
//   foreground and holds the terminal's turn (one dialogue per terminal;
//   where no turn can be had, the dialogue ends);
// ready: the terminal is in raw mode and what was typed before is gone, so
//   the prompt may be shown and the next key is the answer;
// waiting: the key is read;
// ended: an answer, or no answer ever: the terminal is gone or hung up, or
//   the copy is in the background of a process group nobody can bring to
//   the foreground (orphaned);
// given back: the terminal holds the mode it had when this copy came to
//   the foreground, and signals take their usual course again.
//
// Signals that would end or stop the process are held from the claim to
// the give-back and acted on between looks: the terminal is given back
// first, then the signal takes its default action. A stop also yields the
// turn, which is taken again, with raw mode, once the copy is continued in
// the foreground; the prompt is then shown again before a key counts.
// Whatever interrupts the wait for the rest of a key (a stop, raw mode
// taken again, input dropped) makes that key no answer either way: it is
// dropped with the rest of its burst, and so is a byte read just after a
// continue (typed while the copy was stopped), a byte the read that stops
// the copy in the background took, and keys dropped as the terminal went
// back at a stop or in the background. A look that shows the copy the
// background counts as a stay there, however short: the terminal is
// handed over, and the mode found on coming back (unless it is still the
// tool's raw mode) is the one to give back; a mode set from outside while
// no look showed the copy anything but the foreground is not (the copy
// owns the terminal there). Every wait for a byte is bounded by a tick,
// and a wait that ends early without a byte sleeps the rest of its tick,
// so nothing loops without sleeping.
#pragma once

#include <cstddef>

#include "cli/dialogue/key_decoding.h"

enum class PendingSignal { none, ending, stop };

// What a read of the terminal's mode found: the tool's raw mode, what
// setting it left where the terminal took only part of it, or another.
enum class ModeRead { unreadable, raw, part_of_raw, other };

// What one look at the terminal shows.
struct TerminalView {
    bool present;            // still the controlling terminal, not hung up
    bool foreground;         // this process group is its foreground
    bool mode_known;         // its mode could be read
    bool holds_raw_mode;     // and that mode is the tool's own raw mode
    bool holds_part_of_raw;  // or what setting it left, where the terminal took only part
    bool continued;          // the copy was stopped and continued since the last look
    PendingSignal pending;
};

// After an attempt to stop in the background until brought to the
// foreground, as job-control programs do.
enum class BackgroundStop {
    continued,    // it stopped and was continued (or did not need to stop)
    took_a_byte,  // as continued, and the read took a byte, typed blind: the rest of
                  // its burst must not answer
    orphaned,     // no shell can bring it to the foreground
    cannot_stop,  // the stop signal is ignored, but a shell may still bring it
                  // to the foreground: only looking again helps
};

// What an attempt to take the terminal's turn found.
enum class TurnAnswer {
    held,         // this copy holds it
    busy,         // another copy on this terminal holds it: look again later
    unavailable,  // no turn can be had: the dialogue ends rather than risk two
                  // prompts at once
};

// The system's side. Each call does one thing and reports; the decisions
// are all made here.
struct TerminalOps {
    void* context;
    TerminalView (*look)(void* context);
    TurnAnswer (*take_turn)(void* context);
    void (*yield_turn)(void* context);
    // Reads the terminal's mode, and keeps it as the mode read last.
    ModeRead (*read_mode)(void* context);
    // The mode read last becomes the mode to give back, and the tool's raw
    // mode is made from it.
    void (*remember_mode)(void* context);
    // Sets the tool's raw mode (`raw`) or the mode to give back; false when
    // the terminal refused. A terminal may take part of a mode and report
    // success: only reading it back tells.
    bool (*set_mode)(void* context, bool raw);
    // Whether a continue is pending that no look has taken yet.
    bool (*continue_pending)(void* context);
    // Drops what was typed and not read; true when there was anything.
    bool (*drop_typed)(void* context);
    // Whether anything typed is queued, unread (nothing is dropped).
    bool (*input_queued)(void* context);
    // Lets the pending signals take their default action: returns only
    // after a stop, once continued, with the signals no longer held.
    void (*let_signals_through)(void* context);
    // Holds the signals that end or stop the process (again).
    void (*hold_signals)(void* context);
    // Stops until brought to the foreground, with the signals not held
    // meanwhile (so that `kill %1` ends a stopped copy once continued);
    // they are still not held when it returns.
    BackgroundStop (*stop_in_background)(void* context);
    // One byte within `timeout_ms` (0: only one already queued); `quiet`
    // may come early (another reader took the byte), `interrupted` when the
    // terminal could not be read for now (the foreground lost), `gone` when
    // it can no longer be read.
    InputWait (*wait_for_input)(void* context, int timeout_ms, unsigned char& byte);
    void (*pause)(void* context, int ms);
    long long (*now_ms)(void* context);
    // Signals back to how they were before the claim.
    void (*release_signals)(void* context);
    // Writes some of `bytes`: the number written, 0 when the terminal
    // cannot take output now (paused, slow), -1 when the write failed.
    long (*write_some)(void* context, const char* bytes, std::size_t length);
    // Waits at most `timeout_ms` for the terminal to take output; false
    // when it never will (hung up, an error on the terminal).
    bool (*wait_writable)(void* context, int timeout_ms);
};

enum class DialogueState { claiming, ready, waiting, ended, given_back };

struct TerminalDialogue {
    TerminalOps ops;
    DialogueState state;
    bool turn_held;
    bool raw_taken;        // the tool's raw mode is set (or was tried) and not given back
    bool mode_remembered;  // the mode to give back is known for this stay in the foreground
    bool mode_made;        // a mode to give back was ever remembered
    bool was_background;   // the last look found the copy in the background
    const char* prompt;    // once shown: the prompt, shown again after raw mode is taken again
    std::size_t prompt_length;
    bool prompt_owed;            // the prompt must be shown (again) before a key counts
    bool prompt_shown;           // it was shown whole once: shown again, it starts a line
    bool burst_unsettled;        // keys typed blind were dropped, and their burst not seen to end
    unsigned long disturbances;  // times the terminal was more than looked at
    bool no_turn;                // ended because no turn could be had
};

TerminalDialogue terminal_dialogue(const TerminalOps& ops);

// What the dialogue does next after a look.
enum class TerminalStep {
    end,  // the terminal is gone
    let_signals_through,
    await_foreground,
    take_turn,
    take_raw_mode,
    proceed,
};
TerminalStep next_terminal_step(const TerminalView& view, bool turn_held);

// Whether a give-back must put the mode back: the tool set raw mode and
// has not given it back, and either the copy is in the foreground (the
// terminal is this copy's until it ends, whatever another program set
// meanwhile) or the terminal still holds the tool's raw mode, or the part
// of it the terminal took (or its mode cannot be read). In the background, a mode that another
// program has set is left alone.
bool must_restore_mode(bool raw_taken, const TerminalView& view);

// Claims the terminal and makes it ready; false when the dialogue ended
// instead (no turn can come, the terminal is gone or refuses raw mode).
bool dialogue_make_ready(TerminalDialogue& dialogue);

// Shows the prompt: written whole before a key counts, and written again
// whenever raw mode has to be taken again or the copy was continued (after
// a stop, in the foreground again). Keys typed before it was whole on the
// screen (typed ahead, or while output was paused) are dropped. False when
// it could not be shown.
bool dialogue_show_prompt(TerminalDialogue& dialogue, const char* prompt, std::size_t length);

// The dialogue as a byte source for read_key and drop_bytes_until_quiet:
// each wait keeps the terminal ready (raw again after a stop, the turn
// taken again after fg, the prompt shown again) and acts on signals.
ByteSource dialogue_bytes(TerminalDialogue& dialogue);

// Writes all of `bytes` to the terminal. While the terminal cannot take
// output (paused with Ctrl+S or tcflow, a slow terminal) the write waits a
// tick at a time, and within the dialogue acts on signals as at the
// prompt. False when the text could not be shown.
bool dialogue_write(TerminalDialogue& dialogue, const char* bytes, std::size_t length);

// The one way out: the mode put back when it must be, signals released.
// Safe to call in any state, and more than once. The turn stays held, so
// that another copy's prompt never lands inside what this copy still
// shows about the outcome.
void dialogue_give_back(TerminalDialogue& dialogue);

// Passes the terminal's turn on, once the outcome is out (a copy that
// ends lets it go anyway). Safe to call more than once.
void dialogue_pass_turn_on(TerminalDialogue& dialogue);
