// Input dropped until the console has been quiet for a moment: what was
// typed ahead of a prompt, or what came with the answer (the rest of a
// paste, auto-repeat, the tail of a slow key), so that none of it is taken
// as an answer or reaches the shell. The same rule on every platform; each
// says how input arrives and is dropped.
#pragma once

struct InputToDrop {
    void* context;
    // Drops what arrives within `timeout_ms`; true when anything did.
    bool (*drop_arrivals)(void* context, int timeout_ms);
    long long (*now_ms)(void* context);
};

// Drops input until none has arrived for QUIET_MS, or for at most
// DRAIN_BOUND_MS, so that a stuck key cannot keep the tool alive.
void drop_until_quiet(const InputToDrop& input);

// The same with a quiet time of `quiet_ms`: the key gap drops the rest of
// one burst (keys typed blind, a paste the drop cut in two).
void drop_until_quiet_for(const InputToDrop& input, int quiet_ms);
