// Everything the tool says, apart from the trailer locator's own "file seek
// failed." line: on standard output, and one line on standard error.
#pragma once

#define VOLUME_SALVAGER_NAME "VolumeSalvager"

// Five lines, the first stamped with the build's date and time. Defined in
// one place so that every part of the program shows the same stamp.
extern const char BANNER[];

constexpr char USAGE[] = "Usage: " VOLUME_SALVAGER_NAME " <pgpdisk-filename>\n";
// The open-failure line is the path as typed between these two.
constexpr char OPEN_FAILED_BEFORE[] = "\"";
constexpr char OPEN_FAILED_AFTER[] = "\": Open failed.\n";
constexpr char READ_FAILED[] = "Read failed.\n";
constexpr char NOT_BROKEN[] = "Terminating: This File Is Not Broken ?\n";
constexpr char PROMPT[] =
    "This is broken PGP volume.\nPress 'Y' for Restore or other key to cancel:";
// The leading Y or N stands in for the echo of the key, which the key read
// does not give.
constexpr char ACCEPTED[] = "Y\nRestoring..";
constexpr char DECLINED[] = "N\nRestore Aborted.\n";
// What the console shows of the answer when standard output goes elsewhere.
constexpr char ACCEPTED_ON_CONSOLE[] = "Y\n";
constexpr char DECLINED_ON_CONSOLE[] = "N\n";
constexpr char WRITE_FAILED[] = "Write failed.\n";
constexpr char SUCCESS[] = "Ok.";

// Standard error's one line, where the tool declines because nobody can
// answer: why, and what to do instead. Each platform says its own
// (nobody_can_answer_advice).
constexpr char NO_TERMINAL_ADVICE[] =
    VOLUME_SALVAGER_NAME ": no terminal to ask at, so nothing was changed; run it from a "
                         "terminal to answer the prompt.\n";
constexpr char NO_CONSOLE_ADVICE[] =
    VOLUME_SALVAGER_NAME ": nobody can type into this console, so nothing was changed; run it "
                         "in cmd, PowerShell or Windows Terminal (in Git Bash, put winpty "
                         "before it).\n";
// Windows, on a terminal's console that takes its keys from standard
// input (Wine run from a terminal), with standard input elsewhere.
constexpr char INPUT_ELSEWHERE_ADVICE[] =
    VOLUME_SALVAGER_NAME ": the keys typed in this terminal reach the tool only through its "
                         "standard input, which is elsewhere, so nothing was changed; run it "
                         "without redirecting its input.\n";

// POSIX: where nobody can answer, what is really missing (else
// NO_TERMINAL_ADVICE).
constexpr char NOT_CONTROLLING_TERMINAL_ADVICE[] =
    VOLUME_SALVAGER_NAME ": this terminal is not the controlling terminal of the tool's session "
                         "(started in a session of its own, as by setsid), so no key can be read "
                         "from it and nothing was changed; run it from the shell of that "
                         "terminal.\n";
constexpr char NO_DESCRIPTOR_ADVICE[] =
    VOLUME_SALVAGER_NAME ": no file descriptor is left to reach the terminal, so nothing was "
                         "changed; raise the limit on open files (ulimit -n).\n";
// POSIX: where copies on one terminal cannot take turns (cli/posix/
// terminal_turn.h), the copy declines rather than risk two prompts at once.
constexpr char NO_TURN_NO_DEVICE[] =
    VOLUME_SALVAGER_NAME ": the terminal's device can be neither found nor opened, so copies on "
                         "it cannot take turns and nothing was changed; run it with its standard "
                         "input on the terminal.\n";
constexpr const char* NO_TURN_NO_DESCRIPTOR = NO_DESCRIPTOR_ADVICE;
constexpr char NO_TURN_NO_LOCK[] =
    VOLUME_SALVAGER_NAME ": the terminal's device takes no lock, so copies on it cannot take "
                         "turns and nothing was changed.\n";
// POSIX: the terminal hung up (its window closed) or went away before the
// prompt was answered.
constexpr char TERMINAL_GONE_REASON[] =
    VOLUME_SALVAGER_NAME ": the terminal hung up or went away before the prompt was answered, so "
                         "nothing was changed.\n";
// POSIX: a copy that waits for another copy's turn says so once, naming
// the process it waits for.
constexpr char TURN_WAIT_BEFORE[] = VOLUME_SALVAGER_NAME ": waiting for process ";
constexpr char TURN_WAIT_AFTER[] = ", another copy asking at this terminal, to be answered.\n";

// Windows, in a console window of the tool's own (started from Explorer):
// shown on the console before the window closes.
constexpr char DROP_HINT[] = "\nTo check a volume, drop its file onto " VOLUME_SALVAGER_NAME
                             ".exe in Explorer, one volume file at a time.\n";
constexpr char CLOSE_WINDOW_PROMPT[] = "\nPress any key to close this window.";
