// The confirmation key on POSIX: the dialogue on the controlling terminal
// (terminal_dialogue.h over terminal_posix.cpp), its bytes decoded by
// key_decoding.cpp.
#include "cli/key_read.h"

#include "cli/key_decoding.h"
#include "cli/terminal_posix.h"

bool claim_console()
{
    TerminalDialogue* dialogue = controlling_terminal_dialogue();
    if (dialogue == nullptr) {
        return false;
    }
    if (dialogue->state == DialogueState::given_back) {
        return false;  // one dialogue per run
    }
    if (!dialogue_make_ready(*dialogue)) {
        dialogue_give_back(*dialogue);
        return false;
    }
    return true;
}

void release_console()
{
    TerminalDialogue* dialogue = controlling_terminal_dialogue();
    if (dialogue != nullptr) {
        dialogue_give_back(*dialogue);
    }
}

int read_confirmation_key()
{
    if (!claim_console()) {
        return -1;
    }
    TerminalDialogue& dialogue = *controlling_terminal_dialogue();
    const ByteSource source = dialogue_bytes(dialogue);
    const int key = read_key(source);
    // What came with the key (the rest of a paste) never reaches the shell.
    drop_until_quiet(source);
    dialogue_give_back(dialogue);
    return key;
}
