// What one Windows console input record means as an answer. Pure data in,
// decision out, so that it is the same wherever it is built and tested; the
// Windows key read (key_read_win.cpp) only copies the record's fields here.
#pragma once

// The fields of an INPUT_RECORD that matter.
struct ConsoleKeyEvent {
    bool is_key = false;              // EventType == KEY_EVENT
    bool down = false;                // bKeyDown
    unsigned virtual_key = 0;         // wVirtualKeyCode
    unsigned unit = 0;                // uChar.UnicodeChar, a UTF-16 unit
    unsigned long control_state = 0;  // dwControlKeyState
};

// No answer: a release, another kind of event, or a key that is no answer
// on its own (Shift, Ctrl, Alt, the lock keys, the Windows keys, Menu).
constexpr int NO_ANSWER = -2;

// The answer a record gives: NO_ANSWER; 0 for a key that gives no
// character (arrow, function and editing keys, flagged as enhanced, or half
// of a surrogate pair); otherwise the UTF-16 unit as typed. Only the unit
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
