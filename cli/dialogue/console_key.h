// What Windows console input records mean as an answer. Pure data in,
// decision out, so that it is the same wherever it is built and tested; the
// Windows console (cli/windows/console.cpp) only copies the records' fields
// here and waits for them.
#pragma once

#include "cli/dialogue/dialogue_timing.h"

// The fields of an INPUT_RECORD that matter.
struct ConsoleKeyEvent {
    unsigned long control_state = 0;  // dwControlKeyState
    unsigned virtual_key = 0;         // wVirtualKeyCode
    unsigned unit = 0;                // uChar.UnicodeChar, a UTF-16 unit
    unsigned repeat_count = 1;        // wRepeatCount
    bool is_key = false;              // EventType == KEY_EVENT
    bool down = false;                // bKeyDown
};

// No answer: a release, another kind of event, or a key that is no answer
// on its own (Shift, Ctrl, Alt, the lock keys, the Windows keys, Menu).
constexpr int NO_ANSWER = -2;

// The answer a record gives: NO_ANSWER; 0 for a key that gives no
// character (arrow, function and editing keys, flagged as enhanced, or half
// of a surrogate pair) and for a key-down that stands for no single press
// (a repeat count of 0, or above 1: the key pressed more than once);
// otherwise the UTF-16 unit as typed. Only the unit
// 'Y' (89) itself is 89: no look-alike letter ever is.
int console_key_answer(const ConsoleKeyEvent& event);

// True for the keys that are no answer on their own.
bool is_no_answer_key(unsigned virtual_key);

// Keys already down when a wait for a key began, by virtual-key code.
struct HeldKeys {
    bool down[256] = {};
};

// The answer of a record in a wait that began while the keys in `held`
// were down: a key-down record of a held key is its auto-repeat, no
// answer, until the record of its release takes it off. Otherwise as
// console_key_answer.
int fresh_key_answer(HeldKeys& held, const ConsoleKeyEvent& event);

enum class ConsoleWait { event, quiet, gone };

// Where a console's records come from. `next` waits at most `timeout_ms`
// (-1: for as long as it takes) for one record: `event` with the record,
// `quiet` when none came in time, `gone` when the console cannot be read.
struct ConsoleEventSource {
    void* context;
    ConsoleWait (*next)(void* context, int timeout_ms, ConsoleKeyEvent& event);
    long long (*now_ms)(void* context);
};

// Reads one fresh key press (fresh_key_answer) from `source`, whenever it
// comes. A character counts only when no other key that answers follows it
// within KEY_SEQUENCE_GAP_MS: a paste that begins with Y, or Y followed by
// a combining mark from an input method, gives 0. Releases and lone
// modifiers in the gap change nothing. -1 when the console cannot be read
// before the key is complete.
int read_fresh_key(const ConsoleEventSource& source, HeldKeys& held);
