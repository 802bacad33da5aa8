// How long the dialogue waits for what. The key gap and the drain hold on
// every platform: the POSIX terminal and the Windows console read keys to
// the same clock. The two ticks belong to the POSIX dialogue, whose waits
// look at held signals and at the terminal's foreground between them.
#pragma once

// The bytes or events of one key press arrive within this gap of each
// other; a key followed by anything within it was not typed alone (a
// paste, a composed character) and is no answer.
constexpr int KEY_SEQUENCE_GAP_MS = 50;

// Input is dropped until the console has been quiet for this long, but
// for no longer than the bound, so that a stuck key cannot keep the tool
// alive (drain.h).
constexpr int QUIET_MS = 150;
constexpr int DRAIN_BOUND_MS = 2000;

// POSIX: how often a wait looks at the signals that arrived meanwhile:
// the most an ending or stopping signal waits for its turn.
constexpr int SIGNAL_TICK_MS = 100;

// POSIX: how often a copy that cannot have the terminal yet (in the
// background with its stops ignored, or behind another copy) looks again.
constexpr int BACKGROUND_TICK_MS = 200;
