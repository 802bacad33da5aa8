/*
 * Drops input in rounds until a round of quiet_ms brings nothing; the bound is checked only
 * between rounds.
 */
#include "cli/dialogue/drain.h"

#include "cli/dialogue/dialogue_timing.h"

void drop_until_quiet_for(const InputToDrop& input, int quiet_ms)
{
    const long long bound = input.now_ms(input.context) + DRAIN_BOUND_MS;
    while (input.now_ms(input.context) < bound && input.drop_arrivals(input.context, quiet_ms)) {
    }
}

void drop_until_quiet(const InputToDrop& input)
{
    drop_until_quiet_for(input, QUIET_MS);
}
