// The driver's dialogue, outcomes and exit statuses, over the in-memory
// volume file of fake_platform.cpp.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "block_fixtures.h"
#include "cli/driver.h"
#include "cli/messages.h"
#include "fake_platform.h"
#include "trailer/locate_trailer.h"

namespace {

constexpr std::size_t VOLUME_BODY = 4096;  // bytes before the trailer block

std::vector<unsigned char> volume_with(const Block& trailer, std::size_t body = VOLUME_BODY)
{
    std::vector<unsigned char> bytes(body);
    for (std::size_t i = 0; i < body; ++i) {
        bytes[i] = static_cast<unsigned char>(i * 13 + 1);
    }
    bytes.insert(bytes.end(), trailer.begin(), trailer.end());
    return bytes;
}

struct DriverRun {
    std::string output;  // what followed the banner
    int status;
};

DriverRun run_driver(std::vector<const char*> args)
{
    args.insert(args.begin(), "VolumeSalvager");
    testing::internal::CaptureStdout();
    const int status = run(static_cast<int>(args.size()), args.data());
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(out.rfind(BANNER, 0), 0u) << "the banner comes first";
    if (out.rfind(BANNER, 0) == 0) {
        out.erase(0, std::strlen(BANNER));
    }
    return {out, status};
}

class DriverTest : public ::testing::Test {
  protected:
    void SetUp() override
    {
        fake_volume = FakeVolume{};
        fake_volume.bytes = volume_with(damaged_example());
        fake_key = FakeKey{};
    }
};

// ---- Outcomes after a successful open --------------------------------------

enum class OnDisk { unchanged, repaired, either };

struct OutcomeCase {
    const char* name;
    std::function<void()> arrange;
    std::string output;
    int status;
    OnDisk on_disk;
};

void PrintTo(const OutcomeCase& c, std::ostream* os)
{
    *os << c.name;
}

const std::string ASKED = std::string(PROMPT);
const std::string ACCEPT = ASKED + ACCEPTED;

class Outcome : public DriverTest, public ::testing::WithParamInterface<OutcomeCase> {};

TEST_P(Outcome, PrintsOneMessageClosesOnceAndExitsAsItShould)
{
    const OutcomeCase& c = GetParam();
    c.arrange();
    const std::vector<unsigned char> before = fake_volume.bytes;

    const DriverRun r = run_driver({"vol.pgd"});

    EXPECT_EQ(r.output, c.output);
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(fake_volume.close_calls, 1);
    EXPECT_EQ(fake_key.turns_passed_on, 1) << "once the outcome is out";
    EXPECT_EQ(fake_volume.bytes.size(), before.size()) << "the file keeps its size";
    if (c.on_disk == OnDisk::unchanged) {
        EXPECT_EQ(fake_volume.bytes, before);
    } else if (c.on_disk == OnDisk::repaired) {
        const std::size_t start = before.size() - TRAILER_SIZE;
        Block old;
        std::copy(before.begin() + static_cast<long>(start), before.end(), old.begin());
        const Block want = repaired_from(old);
        EXPECT_TRUE(std::equal(before.begin(), before.begin() + static_cast<long>(start),
                               fake_volume.bytes.begin()))
            << "nothing before the trailer block changes";
        EXPECT_TRUE(std::equal(want.begin(), want.end(),
                               fake_volume.bytes.begin() + static_cast<long>(start)));
        EXPECT_EQ(fake_volume.write_calls, 1);
        EXPECT_EQ(fake_volume.flush_calls, 1);
    }
}

void nothing() {}
std::function<void()> answer(int key)
{
    return [key] { fake_key.answer = key; };
}

INSTANTIATE_TEST_SUITE_P(
    Driver, Outcome,
    ::testing::Values(
        OutcomeCase{"capital_Y_repairs", nothing, ACCEPT + SUCCESS, 0, OnDisk::repaired},
        OutcomeCase{"block_of_exactly_the_file",
                    [] { fake_volume.bytes = volume_with(damaged_example(), 0); }, ACCEPT + SUCCESS,
                    0, OnDisk::repaired},
        OutcomeCase{"sound_block", [] { fake_volume.bytes = volume_with(sound_example()); },
                    NOT_BROKEN, 0, OnDisk::unchanged},
        OutcomeCase{"lower_case_y_declines", answer('y'), ASKED + DECLINED, 0, OnDisk::unchanged},
        OutcomeCase{"ctrl_c_declines", answer(3), ASKED + DECLINED, 0, OnDisk::unchanged},
        OutcomeCase{"key_without_character_declines", answer(0), ASKED + DECLINED, 0,
                    OnDisk::unchanged},
        OutcomeCase{"esc_declines", answer(27), ASKED + DECLINED, 0, OnDisk::unchanged},
        OutcomeCase{"no_console_declines", answer(-1), ASKED + DECLINED, 0, OnDisk::unchanged},
        OutcomeCase{"file_of_2047_bytes", [] { fake_volume.bytes.assign(TRAILER_SIZE - 1, 0); },
                    SEEK_FAILED_MESSAGE, 18, OnDisk::unchanged},
        OutcomeCase{"empty_file", [] { fake_volume.bytes.clear(); }, SEEK_FAILED_MESSAGE, 18,
                    OnDisk::unchanged},
        OutcomeCase{"measuring_fails", [] { fake_volume.fail_seek_call = 1; }, SEEK_FAILED_MESSAGE,
                    18, OnDisk::unchanged},
        OutcomeCase{"positioning_fails", [] { fake_volume.fail_seek_call = 2; },
                    SEEK_FAILED_MESSAGE, 18, OnDisk::unchanged},
        OutcomeCase{"short_read", [] { fake_volume.read_result = 2047; }, READ_FAILED, 13,
                    OnDisk::unchanged},
        OutcomeCase{"failed_read", [] { fake_volume.read_result = -1; }, READ_FAILED, 13,
                    OnDisk::unchanged},
        OutcomeCase{"second_measuring_fails_after_Y", [] { fake_volume.fail_seek_call = 3; },
                    ACCEPT + SEEK_FAILED_MESSAGE, 18, OnDisk::unchanged},
        OutcomeCase{"second_positioning_fails_after_Y", [] { fake_volume.fail_seek_call = 4; },
                    ACCEPT + SEEK_FAILED_MESSAGE, 18, OnDisk::unchanged},
        OutcomeCase{"short_write", [] { fake_volume.write_result = 1024; }, ACCEPT + WRITE_FAILED,
                    14, OnDisk::either},
        OutcomeCase{"failed_write", [] { fake_volume.write_result = -1; }, ACCEPT + WRITE_FAILED,
                    14, OnDisk::unchanged},
        OutcomeCase{"failed_flush", [] { fake_volume.flush_fails = true; }, ACCEPT + WRITE_FAILED,
                    14, OnDisk::either},
        OutcomeCase{"close_fails_after_repair", [] { fake_volume.close_fails = true; },
                    ACCEPT + SUCCESS, -1, OnDisk::repaired},
        OutcomeCase{"close_fails_after_sound_block",
                    [] {
                        fake_volume.bytes = volume_with(sound_example());
                        fake_volume.close_fails = true;
                    },
                    NOT_BROKEN, -1, OnDisk::unchanged},
        OutcomeCase{"close_fails_after_short_read",
                    [] {
                        fake_volume.read_result = 0;
                        fake_volume.close_fails = true;
                    },
                    READ_FAILED, -1, OnDisk::unchanged}),
    [](const auto& test) { return std::string(test.param.name); });

// The file must not move between the read and the write: a repaired block
// written at a new end would overwrite volume data and leave the damaged
// block where it was.
TEST_F(DriverTest, FileThatChangedSizeAtThePromptIsNotWritten)
{
    fake_volume.grow_before_seek_call = 3;  // the first seek of the second locate
    fake_volume.grow_by = 512;
    const std::vector<unsigned char> before = fake_volume.bytes;

    const DriverRun r = run_driver({"vol.pgd"});

    EXPECT_EQ(r.output, ACCEPT + SEEK_FAILED_MESSAGE);
    EXPECT_EQ(r.status, 18);
    EXPECT_EQ(fake_volume.write_calls, 0);
    EXPECT_TRUE(std::equal(before.begin(), before.end(), fake_volume.bytes.begin()));
}

// Renamed over or deleted while the prompt waited: the file now at the path
// is not the one that was read, and the open one is no longer reachable.
TEST_F(DriverTest, FileNoLongerNamedAtThePromptIsNotWritten)
{
    // The first locate reads the block from the file just opened; only the
    // one before the write asks whether the path still names it.
    fake_volume.still_named = false;
    const std::vector<unsigned char> before = fake_volume.bytes;

    const DriverRun r = run_driver({"vol.pgd"});

    EXPECT_EQ(r.output, ACCEPT + SEEK_FAILED_MESSAGE);
    EXPECT_EQ(r.status, 18);
    EXPECT_EQ(fake_volume.write_calls, 0);
    EXPECT_EQ(fake_volume.bytes, before);
}

// Someone else rewrote the block while the prompt waited, at the same size:
// their bytes stay.
TEST_F(DriverTest, BlockChangedAtThePromptIsNotOverwritten)
{
    fake_volume.change_before_seek_call = 3;  // the first seek of the second locate
    std::vector<unsigned char> changed = fake_volume.bytes;
    changed[changed.size() - 1000] ^= 0xFF;

    const DriverRun r = run_driver({"vol.pgd"});

    EXPECT_EQ(fake_volume.bytes, changed);
    EXPECT_EQ(r.output, ACCEPT + SEEK_FAILED_MESSAGE);
    EXPECT_EQ(r.status, 18);
    EXPECT_EQ(fake_volume.write_calls, 0);
    EXPECT_EQ(fake_volume.close_calls, 1);
}

// Standard output or error is the volume: not one byte goes to it, and
// the file is not even opened. The other stream carries the banner and
// the refusal; with both onto the volume, the refusal goes to the console
// alone.
TEST_F(DriverTest, VolumeThatIsAStandardStreamIsRefusedBeforeAnyOutputThere)
{
    const std::string refusal = "\"vol.pgd\": Open failed.\n";
    const std::string banner_and_refusal = BANNER + refusal;
    const struct {
        bool output_is_volume;
        bool error_is_volume;
        std::string output;
        std::string error;
        std::string on_console;
    } cases[] = {
        {true, false, "", banner_and_refusal, ""},
        {false, true, banner_and_refusal, "", ""},
        {true, true, "", "", refusal},
    };
    for (const auto& c : cases) {
        fake_volume = FakeVolume{};
        fake_key = FakeKey{};
        fake_volume.is_standard_output = c.output_is_volume;
        fake_volume.is_standard_error = c.error_is_volume;
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        const char* args[] = {"VolumeSalvager", "vol.pgd"};
        const int status = run(2, args);
        const std::string error = testing::internal::GetCapturedStderr();
        const std::string output = testing::internal::GetCapturedStdout();
        const std::string label = std::string("output ") + (c.output_is_volume ? "is" : "is not") +
                                  " the volume, error " + (c.error_is_volume ? "is" : "is not");
        EXPECT_EQ(output, c.output) << label;
        EXPECT_EQ(error, c.error) << label;
        EXPECT_EQ(fake_key.shown, c.on_console) << label;
        EXPECT_EQ(status, 24) << label;
        EXPECT_EQ(fake_volume.open_calls, 0) << label;
    }
}

// The prompt and the answer letter go to the console as well, for a user
// whose standard output is a file; standard output keeps its bytes.
TEST_F(DriverTest, PromptAndAnswerAreEchoedOnTheConsole)
{
    for (const int key : {int{'Y'}, int{'n'}}) {
        fake_key = FakeKey{};
        fake_key.answer = key;
        fake_volume.bytes = volume_with(damaged_example());
        const DriverRun r = run_driver({"vol.pgd"});
        EXPECT_EQ(fake_key.shown, ASKED + (key == 'Y' ? "Y\n" : "N\n"));
        EXPECT_EQ(r.output, key == 'Y' ? ACCEPT + SUCCESS : ASKED + DECLINED);
    }
}

// Standard output is the console: the prompt is shown once, on the console
// the dialogue holds, and the outcome follows on standard output. Without
// a console to answer on, standard output records the prompt and the
// refusal, and no key is read.
TEST_F(DriverTest, PromptOnAConsoleThatIsStandardOutput)
{
    struct Case {
        bool no_console;
        std::string shown;
        std::string output;
        int key_reads;
    };
    for (const Case& c :
         {Case{false, ASKED, "Y\nRestoring..Ok.", 1}, Case{true, "", ASKED + DECLINED, 0}}) {
        fake_key = FakeKey{};
        fake_key.output_is_console = true;
        fake_key.no_console = c.no_console;
        fake_volume = FakeVolume{};
        fake_volume.bytes = volume_with(damaged_example());
        const DriverRun r = run_driver({"vol.pgd"});
        EXPECT_EQ(fake_key.shown, c.shown);
        EXPECT_EQ(r.output, c.output);
        EXPECT_EQ(fake_key.calls, c.key_reads);
        EXPECT_EQ(r.status, 0);
    }
}

// Standard error says why (and what to do) only where nobody can answer or
// no key came for a reason the console gives (the terminal hung up), and
// only after standard output's messages, which stay as they are.
TEST_F(DriverTest, NobodyToAnswerIsExplainedOnStandardError)
{
    const char* const gone = "the terminal went away\n";
    const struct {
        const char* name;
        bool no_console;
        bool claim_fails;
        int key;
        const char* no_answer_reason;
        std::string error;
    } cases[] = {
        {"nobody can answer", true, false, 'Y', gone, "why, and what to do\n"},
        {"no turn can come", false, true, 'Y', nullptr, ""},
        {"no turn can come: the terminal went away", false, true, 'Y', gone, gone},
        {"no key: the terminal went away", false, false, -1, gone, gone},
        {"no key, nothing to say", false, false, -1, nullptr, ""},
        {"declined at the key", false, false, 'n', gone, ""},
        {"accepted", false, false, 'Y', gone, ""},
    };
    for (const auto& c : cases) {
        for (const bool output_is_console : {false, true}) {
            fake_key = FakeKey{};
            fake_key.output_is_console = output_is_console;
            fake_key.no_console = c.no_console;
            fake_key.claim_fails = c.claim_fails;
            fake_key.answer = c.key;
            fake_key.no_answer_reason = c.no_answer_reason;
            fake_volume = FakeVolume{};
            fake_volume.bytes = volume_with(damaged_example());
            testing::internal::CaptureStderr();
            const DriverRun r = run_driver({"vol.pgd"});
            EXPECT_EQ(testing::internal::GetCapturedStderr(), c.error) << c.name;
            const bool claimed = !c.no_console && !c.claim_fails;
            // The prompt is on standard output unless the console that is
            // standard output showed it.
            const std::string asked = output_is_console && claimed ? "" : ASKED;
            EXPECT_EQ(r.output, asked + (claimed && c.key == 'Y' ? "Y\nRestoring..Ok." : DECLINED))
                << c.name;
        }
    }
}

// Points standard output at /dev/full, where every write fails. Returns
// the descriptor to put back, or -1 when that cannot be done.
int stdout_onto_full_disk()
{
    (void)std::fflush(stdout);
    const int full = open("/dev/full", O_WRONLY | O_CLOEXEC);
    if (full < 0) {
        return -1;
    }
    const int saved = dup(STDOUT_FILENO);
    if (saved >= 0 && dup2(full, STDOUT_FILENO) < 0) {
        (void)close(saved);
        (void)close(full);
        return -1;
    }
    (void)close(full);
    return saved;
}

void stdout_back(int saved)
{
    (void)std::fflush(stdout);
    (void)dup2(saved, STDOUT_FILENO);
    (void)close(saved);
    std::clearerr(stdout);
}

// A prompt that reached neither standard output (a full disk) nor the
// console is answered by nobody: no key is read, the console claimed for
// the dialogue is given back, and the repair is declined.
TEST_F(DriverTest, PromptShownNowhereReadsNoKeyAndGivesTheConsoleBack)
{
    fake_key.console_refuses = true;
    const std::vector<unsigned char> before = fake_volume.bytes;
    const int saved_stdout = stdout_onto_full_disk();
    ASSERT_GE(saved_stdout, 0);
    const char* args[] = {"VolumeSalvager", "vol.pgd"};
    const int status = run(2, args);
    stdout_back(saved_stdout);

    EXPECT_EQ(status, 0);
    EXPECT_EQ(fake_key.claims, 1);
    EXPECT_EQ(fake_key.calls, 0);
    EXPECT_EQ(fake_key.releases, 1);
    EXPECT_EQ(fake_key.shown, std::string(PROMPT) + DECLINED_ON_CONSOLE);  // both tried
    EXPECT_EQ(fake_volume.bytes, before);
    EXPECT_EQ(fake_volume.write_calls, 0);
}

TEST_F(DriverTest, KeyIsOnlyAskedForWhenTheBlockIsBroken)
{
    fake_volume.bytes = volume_with(sound_example());
    run_driver({"vol.pgd"});
    EXPECT_EQ(fake_key.calls, 0);
}

// ---- Before the open -------------------------------------------------------

TEST_F(DriverTest, WrongArgumentCountPrintsUsageAndTouchesNoFile)
{
    for (const auto& args : {std::vector<const char*>{}, std::vector<const char*>{"a", "b"}}) {
        const DriverRun r = run_driver(args);
        EXPECT_EQ(r.output, USAGE);
        EXPECT_EQ(r.status, 41);
    }
    EXPECT_EQ(fake_volume.open_calls, 0);
}

TEST_F(DriverTest, OpenFailureQuotesThePathAsTyped)
{
    fake_volume.exists = false;
    const struct {
        const char* path;
        const char* output;
        int status;
    } cases[] = {
        {"missing.pgd", "\"missing.pgd\": Open failed.\n", 28},
        {"", "\"\": Open failed.\n", 17},
        {"~/a b/%s.pgd", "\"~/a b/%s.pgd\": Open failed.\n", 29},
    };
    for (const auto& c : cases) {
        const DriverRun r = run_driver({c.path});
        EXPECT_EQ(r.output, c.output);
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(fake_volume.opened_path, c.path);
    }
    EXPECT_EQ(fake_volume.close_calls, 0);
}

TEST(Banner, FiveLinesWithTheBuildStampFirst)
{
    const std::string banner = BANNER;
    EXPECT_EQ(std::count(banner.begin(), banner.end(), '\n'), 5);
    // "VolumeSalvager. Oct 30 2007 02:52:56\n": month, day (space-padded),
    // year, time.
    EXPECT_TRUE(::testing::internal::RE::PartialMatch(
        banner, ::testing::internal::RE("^VolumeSalvager\\. [A-Z][a-z][a-z] [ 123][0-9] "
                                        "[0-9][0-9][0-9][0-9] [0-9][0-9]:[0-9][0-9]:[0-9][0-9]\n")))
        << banner;
    EXPECT_NE(banner.find("\nUtility, that help you to restore crashed PGP Volume.\n"
                          "WARNING! Use this software at Your Own RISK!\n"),
              std::string::npos);
    EXPECT_EQ(banner.substr(banner.size() - 28), "\nTested on PDP 8.0 Volumes.\n");
}

}  // namespace
