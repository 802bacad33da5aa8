// The write of the repaired block, when the kernel moves part of it, is
// interrupted before it moves anything, or moves nothing: the block is
// written whole or reported as not written. The real binary, with a
// preloaded write (short_write_shim.cpp) that does so once.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "end_to_end_fixture.h"

namespace {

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
    // A tool built with AddressSanitizer must be told that its runtime
    // need not come first.
    const char* asan = std::getenv("ASAN_OPTIONS");
    const std::string asan_options = std::string("ASAN_OPTIONS=") +
                                     (asan != nullptr ? std::string(asan) + ":" : "") +
                                     "verify_asan_link_order=0";
    for (const auto& c : cases) {
        const Bytes original = volume_bytes(3000, damaged_example());
        ASSERT_TRUE(write_file(volume, original));
        TerminalRun run;
        start_in_terminal(run,
                          {"env", std::string("LD_PRELOAD=") + SHORT_WRITE_SHIM_LIBRARY,
                           std::string("SHORT_WRITE_SHIM=") + c.mode, asan_options, TOOL, volume});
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

}  // namespace
