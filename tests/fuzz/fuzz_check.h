// A property of a fuzz target: when it does not hold, the target aborts,
// which libFuzzer reports as a finding and keeps the input.
#pragma once

#include <cstdio>
#include <cstdlib>

#define FUZZ_CHECK(condition)                                                                      \
    do {                                                                                           \
        if (!(condition)) {                                                                        \
            (void)std::fprintf(stderr, "property failed: %s (%s:%d)\n", #condition, __FILE__,      \
                               __LINE__);                                                          \
            std::abort();                                                                          \
        }                                                                                          \
    } while (false)
