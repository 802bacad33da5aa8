// The search both model explorers share: depth-first over the world's
// choices, replaying each run from its start, with states already explored
// merged, the shortest sequence kept for each kind of violation, and the
// command line and the report.
//
// An explorer keeps its state in an object with these members: `depth`,
// `prefix` (the choices of the run being replayed), `signature` and
// `options` (the state and the world's choices at the point where the run
// stopped to branch), `violations` and `where` (what the run broke, and its
// events), and `world.events_used`. Its `run(setting)` replays the prefix
// and returns whether the run stopped at a new branch point.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unordered_map>
#include <vector>

namespace explorer_search {

struct Violation {
    int kind;
    std::string what;
};

// Notes a violation of check `kind`, once per run and kind.
inline void note_violation(std::vector<Violation>& violations, int kind, const std::string& what)
{
    const bool known = std::any_of(violations.begin(), violations.end(),
                                   [kind](const Violation& v) { return v.kind == kind; });
    if (!known) {
        violations.push_back({kind, what});
    }
}

inline std::uint64_t mix(std::uint64_t hash, long long value)
{
    hash ^= static_cast<std::uint64_t>(value) + 0x9e3779b97f4a7c15ULL + (hash << 6) + (hash >> 2);
    return hash;
}

constexpr int CHECK_COUNT = 6;  // checks are numbered 1 to at most CHECK_COUNT

// The shortest sequence found for a check, and the setting it ran in.
template <class Event, class Setting> struct Finding {
    std::vector<Event> sequence;
    Setting setting;
    std::string what;
    std::string where;
};

template <class Event, class Setting> struct Totals {
    unsigned long long sequences = 0;
    unsigned long long violations = 0;
    Finding<Event, Setting> shortest[CHECK_COUNT + 1];
    bool found[CHECK_COUNT + 1] = {};
};

template <class Event> long events_in(const std::vector<Event>& sequence)
{
    return std::count_if(sequence.begin(), sequence.end(),
                         [](Event e) { return e != Event::none; });
}

// Keeps the shortest sequence for each kind of violation; `count` adds the
// run to the violations when it is a whole sequence.
template <class Explorer, class Event, class Setting>
void record(const Explorer& ex, Totals<Event, Setting>& totals, Setting setting, bool count)
{
    if (count && !ex.violations.empty()) {
        ++totals.violations;
    }
    for (const Violation& v : ex.violations) {
        Finding<Event, Setting>& f = totals.shortest[v.kind];
        if (!totals.found[v.kind] || events_in(ex.prefix) < events_in(f.sequence)) {
            totals.found[v.kind] = true;
            f = {ex.prefix, setting, v.what, ex.where};
        }
    }
}

// Depth-first over the world's choices, merging states already explored
// with at least as many events left. A state is known by its signature
// xor `salt`.
template <class Explorer, class Event, class Setting, class Run>
void explore(Explorer& ex, Totals<Event, Setting>& totals, Setting setting, std::uint64_t salt,
             std::unordered_map<std::uint64_t, int>& seen, Run& run)
{
    if (!run(setting)) {
        ++totals.sequences;
        record(ex, totals, setting, true);
        return;
    }
    record(ex, totals, setting, false);  // what the prefix itself broke
    const int left = ex.depth - ex.world.events_used;
    const std::uint64_t signature = ex.signature ^ salt;
    const auto known = seen.find(signature);
    if (known != seen.end() && known->second >= left) {
        ++totals.sequences;
        return;
    }
    seen[signature] = left;
    const std::size_t at = ex.prefix.size();
    const std::vector<Event> options = ex.options;
    for (const Event option : options) {
        ex.prefix.resize(at);
        ex.prefix.push_back(option);
        explore(ex, totals, setting, salt, seen, run);
    }
    ex.prefix.resize(at);
}

// Reads --depth N and --expect-violations, and --trace where `trace` is
// given. Prints `usage` and returns false on anything else.
inline bool read_arguments(int argc, char** argv, int& depth, bool& expect_violations, bool* trace,
                           const char* usage)
{
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--depth") == 0 && i + 1 < argc) {
            depth = static_cast<int>(std::strtol(argv[++i], nullptr, 10));
        } else if (trace != nullptr && std::strcmp(argv[i], "--trace") == 0) {
            *trace = true;
        } else if (std::strcmp(argv[i], "--expect-violations") == 0) {
            expect_violations = true;
        } else {
            (void)std::fprintf(stderr, "%s", usage);
            return false;
        }
    }
    return true;
}

// Prints the totals and, for each check broken, the shortest sequence that
// shows it, in the setting `label(setting)` names; `after(finding)` follows
// each.
template <class Event, class Setting, std::size_t N, class Label, class After>
void print_report(int depth, const Totals<Event, Setting>& totals, const char* const (&checks)[N],
                  Label label, After after)
{
    static_assert(N >= 2 && N <= CHECK_COUNT + 1, "checks are numbered 1 to CHECK_COUNT");
    std::printf("depth %d: %llu sequences explored, %llu violations\n", depth, totals.sequences,
                totals.violations);
    for (std::size_t check = 1; check < N; ++check) {
        if (totals.found[check]) {
            const Finding<Event, Setting>& f = totals.shortest[check];
            std::printf("  %s: %s\n    (%s): %s\n", checks[check], f.what.c_str(), label(f.setting),
                        f.where.empty() ? "no event" : f.where.c_str());
            after(f);
        }
    }
}

}  // namespace explorer_search
