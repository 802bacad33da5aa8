// The console on POSIX: the controlling terminal. This file owns the one
// dialogue (cli/dialogue/terminal_dialogue.h) and hands it the terminal's
// operations (terminal.h); the key's bytes are decoded by
// cli/dialogue/key_decoding.h.
#include "cli/console.h"

#include <cstring>
#include <unistd.h>

#include "cli/dialogue/key_decoding.h"
#include "cli/dialogue/terminal_dialogue.h"
#include "cli/messages.h"
#include "cli/posix/terminal.h"
#include "cli/posix/terminal_turn.h"

namespace {
struct PosixConsole {
    TerminalDialogue dialogue;
    bool open = false;  // the terminal is open and the dialogue made
};
PosixConsole console;

// The dialogue on the controlling terminal, opened on first use. Null when
// the process has no terminal that can be opened.
TerminalDialogue* terminal_dialogue_of_this_run()
{
    if (!console.open && open_controlling_terminal()) {
        console.dialogue = terminal_dialogue(controlling_terminal_ops());
        console.open = true;
    }
    return console.open ? &console.dialogue : nullptr;
}
}  // namespace

bool show_on_console(const char* text)
{
    return show_on_console(text, std::strlen(text));
}

// The dialogue's descriptor once it is open, else the controlling terminal
// opened for this text alone.
bool show_on_console(const char* bytes, std::size_t length)
{
    if (console.open) {
        return dialogue_write(console.dialogue, bytes, length);
    }
    return write_to_unclaimed_terminal(bytes, length);
}

bool show_prompt_on_console(const char* prompt)
{
    if (!console.open) {
        return false;
    }
    return dialogue_show_prompt(console.dialogue, prompt, std::strlen(prompt));
}

bool standard_output_is_console()
{
    // tcgetpgrp answers only on the process's own controlling terminal.
    return isatty(STDOUT_FILENO) == 1 && tcgetpgrp(STDOUT_FILENO) != -1;
}

ConsoleClaim claim_console()
{
    TerminalDialogue* dialogue = terminal_dialogue_of_this_run();
    if (dialogue == nullptr) {
        return ConsoleClaim::nobody_can_answer;
    }
    if (dialogue->state == DialogueState::given_back) {
        return ConsoleClaim::failed;  // one dialogue per run
    }
    if (!dialogue_make_ready(*dialogue)) {
        dialogue_give_back(*dialogue);
        return dialogue->no_turn ? ConsoleClaim::nobody_can_answer : ConsoleClaim::failed;
    }
    return ConsoleClaim::ready;
}

const char* nobody_can_answer_advice()
{
    if (console.open && console.dialogue.no_turn) {
        return terminal_turn_unavailable_reason();
    }
    return nobody_at_the_terminal_advice();
}

// Asked once the dialogue has ended: a terminal that hung up (its window
// closed) is no longer anyone's controlling terminal.
const char* no_answer_reason()
{
    if (!console.open) {
        return nullptr;
    }
    const TerminalView view = console.dialogue.ops.look(console.dialogue.ops.context);
    return view.present ? nullptr : TERMINAL_GONE_REASON;
}

// The dialogue keeps the terminal's turn past its give-back, until here.
void pass_console_turn_on()
{
    if (console.open) {
        dialogue_pass_turn_on(console.dialogue);
    }
}

void release_console()
{
    if (console.open) {
        dialogue_give_back(console.dialogue);
    }
}

int read_confirmation_key()
{
    if (claim_console() != ConsoleClaim::ready) {
        return -1;
    }
    const ByteSource source = dialogue_bytes(console.dialogue);
    const int key = read_key(source);
    // What came with the key (the rest of a paste) never reaches the shell.
    drop_bytes_until_quiet(source);
    dialogue_give_back(console.dialogue);
    return key;
}
