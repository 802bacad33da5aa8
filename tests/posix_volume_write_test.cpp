// The write of the repaired block, when the kernel moves part of it, is
// interrupted before it moves anything, or moves nothing: the block is
// written whole or reported as not written; when it is slow, another copy
// on the terminal waits for the whole outcome. The real binary, with a
// preloaded write (short_write_shim.cpp) that does so once.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "end_to_end_fixture.h"

namespace {

// A tool built with AddressSanitizer must be told that its runtime need
// not come first.
std::string asan_options()
{
    const char* asan = std::getenv("ASAN_OPTIONS");
    return std::string("ASAN_OPTIONS=") + (asan != nullptr ? std::string(asan) + ":" : "") +
           "verify_asan_link_order=0";
}

TEST_F(EndToEnd, AShortWriteOfTheBlockGoesOnWithTheRest)
{
    if (TOOL_EMULATED) {
        GTEST_SKIP() << "the preloaded write is built for this machine, the tool under an "
                        "emulator is built for another";
    }
    const std::string written = ASKED + "Y\nRestoring..Ok.";
    const struct {
        const char* mode;
        bool repaired;
        std::string shown;
        int status;
    } cases[] = {
        {"part", true, written, 0},
        {"interrupted", true, written, 0},
        {"none", false, ASKED + "Y\nRestoring..Write failed.\n", 14},
    };
    for (const auto& c : cases) {
        const Bytes original = volume_bytes(3000, damaged_example());
        ASSERT_TRUE(write_file(volume, original));
        TerminalRun run;
        start_in_terminal(run, {"env", std::string("LD_PRELOAD=") + SHORT_WRITE_SHIM_LIBRARY,
                                std::string("SHORT_WRITE_SHIM=") + c.mode, asan_options(), TOOL,
                                volume});
        ASSERT_TRUE(wait_for(run, ASKED)) << c.mode << ": " << run.seen;
        ASSERT_TRUE(wait_for_key_read(run));
        ASSERT_TRUE(press_until_shown(run, "Y", "Restoring..")) << c.mode << ": " << run.seen;
        ASSERT_TRUE(wait_for_exit(run)) << c.mode;
        EXPECT_EQ(after_banner(run.seen), c.shown) << c.mode;
        EXPECT_EQ(exit_code(run.wait_status), c.status) << c.mode;
        EXPECT_EQ(read_file(volume),
                  c.repaired ? repaired_volume(3000, damaged_example()) : original)
            << c.mode;
    }
}

// Two copies on one terminal, the first answered Y, its block slow to
// write: the second copy's prompt comes only once the first copy's
// outcome ("Restoring..Ok.") is whole on the screen, never inside it.
TEST_F(EndToEnd, ASecondCopyAsksOnlyOnceTheFirstOutcomeIsWhole)
{
    if (TOOL_EMULATED) {
        GTEST_SKIP() << "the preloaded write is built for this machine, the tool under an "
                        "emulator is built for another";
    }
    const std::string second = dir + "/second.pgd";
    ASSERT_TRUE(write_file(volume, volume_bytes(3000, damaged_example())));
    ASSERT_TRUE(write_file(second, volume_bytes(3000, damaged_example())));
    TerminalRun run;
    start_in_terminal(run,
                      {"env", std::string("LD_PRELOAD=") + SHORT_WRITE_SHIM_LIBRARY,
                       "SHORT_WRITE_SHIM=slow", asan_options(), "/bin/sh", "-c",
                       R"("$0" "$1" & "$0" "$2"; wait; echo "done=$?")", TOOL, volume, second});
    ASSERT_TRUE(wait_for(run, ASKED)) << run.seen;
    ASSERT_TRUE(wait_for_key_read(run));
    ASSERT_TRUE(press_until_shown(run, "Y", "Restoring..")) << run.seen;
    ASSERT_TRUE(wait_for_times(run, ASKED, 2)) << run.seen;
    const std::size_t second_prompt = run.seen.find(ASKED, run.seen.find(ASKED) + 1);
    const std::size_t outcome = run.seen.find("Restoring..Ok.");
    EXPECT_TRUE(outcome != std::string::npos && outcome < second_prompt)
        << "the second prompt came inside the first outcome: " << run.seen;
    ASSERT_TRUE(wait_for_key_read(run));
    ASSERT_TRUE(press_until_shown(run, "n", DECLINED)) << run.seen;
    ASSERT_TRUE(wait_for(run, "done=")) << run.seen;
    ASSERT_TRUE(wait_for_exit(run));
    EXPECT_TRUE(same_mode(run.mode_after, run.mode_before));
}

}  // namespace
