// The Windows turn among copies on one console, the mode it is given back
// in, and whether standard output is the screen buffer on display.
#include <gtest/gtest.h>

#include <string>

#include "cli/dialogue/console_turn.h"
#include "cli/dialogue/screen_buffer_probe.h"

namespace {

// Fills a buffer of CONSOLE_TURN_NAME_SIZE wide characters through console_turn_name and returns
// it as a wstring cut at its first null.
std::wstring turn_name(unsigned long long window)
{
    wchar_t name[CONSOLE_TURN_NAME_SIZE];
    console_turn_name(window, name);
    return name;
}

// A 32-bit and a 64-bit copy see one window handle, the 64-bit one
// sometimes sign-extended: both name the same turn, by its low 32 bits.
TEST(ConsoleTurn, OneNameForEveryBuild)
{
    EXPECT_EQ(turn_name(0x000201a4ULL), L"Local\\VolumeSalvager-console-000201a4");
    EXPECT_EQ(turn_name(0x00000000000201a4ULL), turn_name(0x000201a4ULL));
    // A 64-bit copy that sign-extends 0x800201a4 gets 0xffffffff800201a4; keeping only the low 32
    // bits gives both copies the name ending "800201a4".
    EXPECT_EQ(turn_name(0xffffffff800201a4ULL), turn_name(0x800201a4ULL));
    EXPECT_EQ(turn_name(0xdeadbeefULL), L"Local\\VolumeSalvager-console-deadbeef");
    // Even a zero handle is written as eight lowercase hex digits, so every name has one length.
    EXPECT_EQ(turn_name(0), L"Local\\VolumeSalvager-console-00000000");
    EXPECT_NE(turn_name(0x000201a4ULL), turn_name(0x000201a5ULL));
}

TEST(ConsoleTurn, ModeGivenBackIsUsable)
{
    // These match the Windows console input-mode flags of the same names; COOKED comes from the
    // header under test.
    constexpr unsigned long QUICK_EDIT = 0x0040;
    constexpr unsigned long EXTENDED = 0x0080;
    constexpr unsigned long INSERT = 0x0020;
    constexpr unsigned long WINDOW_INPUT = 0x0008;
    constexpr unsigned long COOKED = CONSOLE_COOKED_INPUT;
    const struct {
        const char* name;
        unsigned long found;
        bool abandoned;
        unsigned long given_back;
    } cases[] = {
        {"cmd's usual mode", COOKED | QUICK_EDIT | EXTENDED | INSERT, false,
         COOKED | QUICK_EDIT | EXTENDED | INSERT},
        {"a killed copy's raw mode, turn abandoned", QUICK_EDIT | EXTENDED, true,
         COOKED | QUICK_EDIT | EXTENDED},
        {"raw mode, turn free (killed earlier, no turn left)", QUICK_EDIT | WINDOW_INPUT, false,
         COOKED | QUICK_EDIT | WINDOW_INPUT},
        {"nothing at all", 0, false, COOKED},
        {"line input alone: kept", CONSOLE_LINE_INPUT | INSERT, false, CONSOLE_LINE_INPUT | INSERT},
        {"echo alone: kept", CONSOLE_ECHO_INPUT, false, CONSOLE_ECHO_INPUT},
        {"Ctrl+C processing alone: no line input, no echo", CONSOLE_PROCESSED_INPUT, false, COOKED},
        {"a usable mode, turn abandoned", CONSOLE_LINE_INPUT | CONSOLE_ECHO_INPUT, true, COOKED},
    };
    for (const auto& c : cases) {
        // From the rows: a mode with line input or echo and a turn not abandoned is given back as
        // found; otherwise COOKED is ORed in. For example, QUICK_EDIT | EXTENDED on an abandoned
        // turn gives COOKED | QUICK_EDIT | EXTENDED.
        EXPECT_EQ(console_mode_to_give_back(c.found, c.abandoned), c.given_back) << c.name;
    }
}

// Two cursors: standard output's buffer and the one on display, which are
// one buffer when `same` is set. Each can refuse to be read or set.
struct Cursors {
    // Both cursors start at 25, and both buffers start as one, so a default Cursors is standard
    // output on display.
    unsigned long output = 25;
    unsigned long display = 25;
    bool same = true;
    bool output_readable = true;
    bool output_settable = true;
    bool display_readable = true;
    // Counts only the sets that succeeded.
    int sets = 0;
};

bool output_cursor(void* context, unsigned long& size)
{
    const Cursors& c = *static_cast<Cursors*>(context);
    size = c.output;
    // The size is written even when reading is refused, so the probe must go by the returned flag,
    // not by the size.
    return c.output_readable;
}

bool set_output_cursor(void* context, unsigned long size)
{
    Cursors& c = *static_cast<Cursors*>(context);
    if (!c.output_settable) {
        return false;
    }
    ++c.sets;
    c.output = size;
    // With one buffer, a set on standard output shows on the display too; this is what the probe
    // looks for.
    if (c.same) {
        c.display = size;
    }
    return true;
}

bool display_cursor(void* context, unsigned long& size)
{
    const Cursors& c = *static_cast<Cursors*>(context);
    // While `same` holds, the display reads the output field, so a change there is seen at once.
    size = c.same ? c.output : c.display;
    return c.display_readable;
}

TEST(ScreenBufferProbe, TellsTheBufferOnDisplay)
{
    // The rows show the rule: only a change on standard output that shows on the display means "on
    // display". Unreadable output counts as on display. Output that cannot be set, or a display
    // that cannot be read, counts as not on display.
    const struct {
        const char* name;
        Cursors cursors;
        bool on_display;
    } cases[] = {
        {"standard output is the buffer on display", {}, true},
        {"the same at the largest cursor", {100, 100, true}, true},
        {"another buffer, another cursor size", {25, 50, false}, false},
        {"another buffer, the same cursor size", {25, 25, false}, false},
        {"standard output cannot be read (CONOUT$ opened for writing only)",
         {25, 25, false, false},
         true},
        {"standard output cannot be set", {25, 25, true, true, false}, false},
        {"the buffer on display cannot be read", {25, 25, true, true, true, false}, false},
    };
    for (const auto& c : cases) {
        // Each row runs on its own copy, so one row's changes never reach the next.
        Cursors cursors = c.cursors;
        const unsigned long before = cursors.output;
        const ScreenBufferProbe probe = {&cursors, output_cursor, set_output_cursor,
                                         display_cursor};
        EXPECT_EQ(output_is_on_display(probe), c.on_display) << c.name;
        // Whatever the result, the probe must put the output cursor back to its size from before.
        EXPECT_EQ(cursors.output, before) << c.name << ": the cursor is left as it was";
    }
}

}  // namespace
