// The console on Windows. This file owns the one dialogue
// (cli/dialogue/console_dialogue.h: who can answer, the turn among copies
// of the tool on one console, raw input, the prompt, the key, the
// give-back) and hands it the console's operations (console_input.h); the
// Ctrl handler hands it the Ctrl events, under the operations' lock.
#include "cli/console.h"

#include <cstring>

#include "cli/dialogue/console_dialogue.h"
#include "cli/messages.h"
#include "cli/windows/console_input.h"
#include "cli/windows/screen_buffer.h"
#include "trailer/windows_calls_win.h"

namespace {
struct WindowsDialogue {
    ConsoleDialogue dialogue;
    bool made = false;
    // The console's own give_turn_back, and whether the dialogue has given
    // the turn back: it is passed on only after the run's last message.
    void (*pass_turn_on)(void* context) = nullptr;
    void* turn_context = nullptr;
    bool turn_owed = false;
};
WindowsDialogue console;

// Ctrl+C, Ctrl+Break, a closed window, a logoff or a shutdown while the
// dialogue holds the console, on the handler's own thread: the dialogue
// gives the console back and says whether the process goes on.
BOOL WINAPI on_ctrl_event(DWORD event)
{
    CtrlEvent as = CtrlEvent::ctrl_break;
    switch (event) {
    case CTRL_C_EVENT:
        as = CtrlEvent::ctrl_c;
        break;
    case CTRL_CLOSE_EVENT:
        as = CtrlEvent::close;
        break;
    case CTRL_LOGOFF_EVENT:
        as = CtrlEvent::logoff;
        break;
    case CTRL_SHUTDOWN_EVENT:
        as = CtrlEvent::shutdown;
        break;
    default:
        break;
    }
    const ConsoleOps& ops = console.dialogue.ops;
    ops.hold_ctrl_events(ops.context);
    const bool handled = console_dialogue_ctrl_event(console.dialogue, as);
    ops.let_ctrl_events_in(ops.context);
    return handled ? TRUE : FALSE;
}

// The dialogue gives the turn back with the answer, before the driver
// shows the outcome; the turn stays held until pass_console_turn_on. A
// copy ended meanwhile (a Ctrl event) leaves the turn abandoned, which the
// next copy takes as it would any copy's that ended.
void give_turn_back_after_the_outcome(void* context)
{
    console.turn_context = context;
    console.turn_owed = true;
}

// The dialogue of this run, made on first use (on the main thread, before
// the handler can run).
ConsoleDialogue& dialogue()
{
    if (!console.made) {
        ConsoleOps ops = windows_console_ops(on_ctrl_event);
        console.pass_turn_on = ops.give_turn_back;
        ops.give_turn_back = give_turn_back_after_the_outcome;
        console.dialogue = console_dialogue(ops);
        console.made = true;
    }
    return console.dialogue;
}
}  // namespace

bool show_on_console(const char* text)
{
    return show_on_console(text, std::strlen(text));
}

bool show_on_console(const char* bytes, std::size_t length)
{
    const HANDLE screen = open_active_screen_buffer();
    if (screen == INVALID_HANDLE_VALUE) {
        return false;  // no console: nobody to show it to
    }
    DWORD written = 0;
    const bool shown = windows_calls().WriteConsoleA(screen, bytes, static_cast<DWORD>(length),
                                                     &written, nullptr) != FALSE &&
                       written == length;
    windows_calls().CloseHandle(screen);
    return shown;
}

bool show_prompt_on_console(const char* prompt)
{
    return console_dialogue_show_prompt(dialogue(), prompt, std::strlen(prompt));
}

// Standard output shows what is printed only when it is the screen buffer
// on display: a program with a full-screen buffer of its own may hand the
// tool another one. The probe nudges standard output's cursor for a
// moment, so it runs within the turn (taken here, held for the dialogue
// that follows): two copies starting together never read each other's
// nudge.
bool standard_output_is_console()
{
    const HANDLE output = windows_calls().GetStdHandle(STD_OUTPUT_HANDLE);
    if (!is_console_output(output)) {
        return false;
    }
    (void)console_dialogue_take_turn(dialogue());
    return is_active_screen_buffer(output);
}

// A console's input goes to whichever of its processes reads it: there is
// no background to wait out, only another copy's dialogue. The console is
// set up for the key here, before the prompt shows.
ConsoleClaim claim_console()
{
    switch (console_dialogue_claim(dialogue())) {
    case ConsoleClaimResult::ready:
        return ConsoleClaim::ready;
    case ConsoleClaimResult::nobody_can_answer:
        return ConsoleClaim::nobody_can_answer;
    case ConsoleClaimResult::failed:
        break;
    }
    return ConsoleClaim::failed;
}

const char* nobody_can_answer_advice()
{
    return console_input_elsewhere(observe_console_window()) ? INPUT_ELSEWHERE_ADVICE
                                                             : NO_CONSOLE_ADVICE;
}

// A console that closes ends the processes attached to it, so a copy never
// outlives it to say so.
const char* no_answer_reason()
{
    return nullptr;
}

void pass_console_turn_on()
{
    if (console.turn_owed) {
        console.turn_owed = false;
        console.pass_turn_on(console.turn_context);
    }
}

void release_console()
{
    console_dialogue_give_back(dialogue());
}

int read_confirmation_key()
{
    if (claim_console() != ConsoleClaim::ready) {
        return -1;
    }
    return console_dialogue_read_key(dialogue());
}
