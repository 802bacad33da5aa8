// The real binary over many generated volumes: whatever the size, the block
// and the answer, the tool changes nothing but the trailer block, and only
// into its repair; the file keeps its size; message and exit status agree.
//
// Seeded: set VS_RANDOM_SEED to repeat a run; VS_RANDOM_VOLUMES sets how
// many volumes (1000 by default).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>

#include "block_fixtures.h"
#include "cli/messages.h"
#include "end_to_end_fixture.h"
#include "pty_session.h"
#include "trailer/locate_trailer.h"
#include "volume_files.h"

namespace {

// Reads a decimal count from the environment, or `otherwise` when the variable is unset or empty;
// text with no leading digits makes strtoul give 0, so VS_RANDOM_VOLUMES=abc runs no volumes.
unsigned long setting(const char* name, unsigned long otherwise)
{
    const char* value = std::getenv(name);
    return value != nullptr && *value != '\0' ? std::strtoul(value, nullptr, 10) : otherwise;
}

// damaged and all_zero blocks always have both byte pairs equal, the one-pair kinds never both,
// and random_bytes only by chance.
enum class Kind { damaged, all_zero, first_pair_only, second_pair_only, random_bytes };

// A dense volume has data_start 0 and `written` is the whole file; a sparse one keeps only its
// last DATA_TAIL bytes in `written`. Either way the trailer block is the last BLOCK bytes of
// `written`.
struct Volume {
    std::int64_t size = 0;
    bool sparse = false;  // all holes but the last DATA_TAIL bytes
    Bytes written;        // the bytes from `data_start` to the end
    std::int64_t data_start = 0;
    bool broken = false;
};

constexpr std::int64_t KIB = 1024;
constexpr std::int64_t DATA_TAIL = 64 * KIB;
// A signed copy of TRAILER_SIZE, so it mixes with the int64 sizes and offsets.
constexpr std::int64_t BLOCK = static_cast<std::int64_t>(TRAILER_SIZE);

class Generator {
  public:
    explicit Generator(unsigned long seed) : random_(seed) {}

    std::int64_t pick(std::int64_t low, std::int64_t high)  // both included
    {
        return std::uniform_int_distribution<std::int64_t>(low, high)(random_);
    }
    unsigned char byte()
    {
        return static_cast<unsigned char>(random_() & 0xFF);
    }
    // Volume contents, eight random bytes at a time.
    void fill(Bytes& bytes)
    {
        // One draw per eight bytes, the last word cut short: 13 bytes take 8, then 5, from two
        // draws.
        for (std::size_t at = 0; at < bytes.size(); at += 8) {
            const std::uint64_t word = random_();
            std::memcpy(bytes.data() + at, &word, std::min<std::size_t>(8, bytes.size() - at));
        }
    }

    std::int64_t size()
    {
        // Out of 100 rolls: 4 are shorter than a block, 6 exactly one block, 80 up to 64 KiB, and
        // 10 up to 4 MiB.
        const std::int64_t roll = pick(0, 99);
        if (roll < 4) {
            return pick(0, BLOCK - 1);  // too short for a trailer block
        }
        if (roll < 10) {
            return BLOCK;
        }
        if (roll < 90) {
            return pick(BLOCK + 1, 64 * KIB);
        }
        return pick(64 * KIB, 4 * KIB * KIB);
    }

    void fill_block(unsigned char* block, Kind kind)
    {
        // For all_zero, the ternary never calls byte(), so that block takes no draws.
        for (std::size_t i = 0; i < TRAILER_SIZE; ++i) {
            block[i] = kind == Kind::all_zero ? 0 : byte();
        }
        if (kind == Kind::damaged || kind == Kind::first_pair_only) {
            block[6] = block[4];
            block[7] = block[5];
        }
        if (kind == Kind::damaged || kind == Kind::second_pair_only) {
            block[10] = block[8];
            block[11] = block[9];
        }
        // Keep the one-pair blocks from matching the other pair by chance.
        if (kind == Kind::first_pair_only && block[8] == block[10]) {
            block[10] = static_cast<unsigned char>(block[8] ^ 1);
        }
        // For example, with block[4] and block[6] both 0x5A, block[6] becomes 0x5B.
        if (kind == Kind::second_pair_only && block[4] == block[6]) {
            block[6] = static_cast<unsigned char>(block[4] ^ 1);
        }
    }

    Kind kind()
    {
        // Out of 10 rolls: 5 damaged, 1 all zeros, 1 of each one-pair kind, 3 random.
        const std::int64_t roll = pick(0, 9);
        return roll < 5   ? Kind::damaged
               : roll < 6 ? Kind::all_zero
               : roll < 7 ? Kind::first_pair_only
               : roll < 8 ? Kind::second_pair_only
                          : Kind::random_bytes;
    }

    std::string answer()
    {
        // Half the answers are "Y"; the rest are lowercase y, Ctrl+C, an up-arrow escape sequence,
        // Enter, space or N, none of which counts as a repair.
        static const char* const others[] = {"y", "n", "\x03", "\x1b[A", "\r", " ", "N"};
        return pick(0, 1) == 0 ? "Y" : others[pick(0, 6)];
    }

  private:
    std::mt19937_64 random_;
};

Volume make_volume(Generator& gen, bool sparse)
{
    Volume v;
    v.sparse = sparse;
    // Sparse volumes are 4 GiB plus 1 byte to 1 MiB, so data_start = size - 64 KiB is well past 4
    // GiB.
    v.size = sparse ? (std::int64_t{4} << 30) + gen.pick(1, 1 << 20) : gen.size();
    v.data_start = sparse ? v.size - DATA_TAIL : 0;
    v.written.resize(static_cast<std::size_t>(v.size - v.data_start));
    gen.fill(v.written);
    // A file shorter than a block has no trailer and is never broken.
    if (v.size >= BLOCK) {
        unsigned char* block = v.written.data() + v.written.size() - TRAILER_SIZE;
        gen.fill_block(block, gen.kind());
        // Broken when both pairs match, as the tool's prompt requires; random_bytes matches all
        // four bytes by chance with odds of 1 in 2^32.
        v.broken = block[4] == block[6] && block[5] == block[7] && block[8] == block[10] &&
                   block[9] == block[11];
    }
    return v;
}

bool create(const std::string& path, const Volume& v)
{
    if (!v.sparse) {
        return write_file(path, v.written);
    }
    // Holes first, then only the 64 KiB tail written at its offset.
    return make_sparse_file(path, v.size) && write_at(path, v.data_start, v.written);
}

// The file as it must be after the run.
Bytes expected_tail(const Volume& v, bool repaired)
{
    // Only the last BLOCK bytes may change, and only into repaired_from of what they were.
    Bytes want = v.written;
    if (repaired) {
        Block old;
        std::copy(want.end() - BLOCK, want.end(), old.begin());
        const Block fixed = repaired_from(old);
        std::copy(fixed.begin(), fixed.end(), want.end() - BLOCK);
    }
    return want;
}

// The holes of a sparse volume read as zeros, a megabyte at a time.
bool holes_still_zero(const std::string& path, std::int64_t end)
{
    constexpr std::size_t CHUNK = 1 << 20;
    const Bytes zeros(CHUNK, 0);
    // The last chunk is shorter: `end - at` bytes. A short read fails the check as well.
    for (std::int64_t at = 0; at < end; at += static_cast<std::int64_t>(CHUNK)) {
        const std::size_t count = static_cast<std::size_t>(
            std::min<std::int64_t>(static_cast<std::int64_t>(CHUNK), end - at));
        const Bytes got = read_at(path, at, count);
        if (got.size() != count || std::memcmp(got.data(), zeros.data(), count) != 0) {
            return false;
        }
    }
    return true;
}

TEST(RandomizedVolumes, OnlyTheTrailerBlockEverChanges)
{
    // The seed is printed before anything runs, so a failing run can be repeated exactly.
    const unsigned long seed = setting("VS_RANDOM_SEED", std::random_device{}());
    const unsigned long count = setting("VS_RANDOM_VOLUMES", 1000);
    std::printf("seed %lu, %lu volumes (repeat with VS_RANDOM_SEED=%lu)\n", seed, count, seed);
    Generator gen(seed);
    char pattern[] = "random-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const std::string path = std::string(pattern) + "/volume.pgd";
    const std::string prompt = PROMPT;

    int repaired_count = 0;
    // Stops at the first failure, so its SCOPED_TRACE is the last one shown.
    for (unsigned long i = 0; i < count && !HasFailure(); ++i) {
        // A few sparse volumes past 4 GiB, spread over the run.
        const bool sparse = count >= 3 && i % (count / 3) == 1;
        const Volume v = make_volume(gen, sparse);
        // An answer is drawn only for a broken volume, so the draws that follow depend on the
        // block's kind.
        const std::string answer = v.broken ? gen.answer() : "";
        SCOPED_TRACE("volume " + std::to_string(i) + ": " + std::to_string(v.size) + " bytes" +
                     (v.broken ? ", broken, answer " + std::to_string(answer[0]) : ""));
        ASSERT_TRUE(create(path, v));

        TerminalRun run;
        start_in_terminal(run, {TOOL, path});
        if (v.broken) {
            ASSERT_TRUE(wait_for(run, prompt)) << run.seen;
            // A key typed before raw mode would be dropped as typed ahead.
            ASSERT_TRUE(wait_for_key_read(run));
            type_keys(run, answer);
        }
        ASSERT_TRUE(wait_for_exit(run)) << run.seen;

        const bool repair = v.broken && answer == "Y";
        std::string output;
        int status = 0;
        // Short files come first: they are not broken and end with status 18.
        if (v.size < BLOCK) {
            output = SEEK_FAILED_MESSAGE;
            status = 18;
        } else if (!v.broken) {
            output = NOT_BROKEN;
        } else {
            output = prompt + (repair ? std::string(ACCEPTED) + SUCCESS : std::string(DECLINED));
        }
        repaired_count += repair ? 1 : 0;
        EXPECT_EQ(after_banner(run.seen), output);
        EXPECT_EQ(exit_code(run.wait_status), status);
        EXPECT_EQ(file_size(path), v.size);
        // Only the written region is compared here; a sparse volume's holes are checked next.
        EXPECT_EQ(read_at(path, v.data_start, v.written.size()), expected_tail(v, repair));
        if (v.sparse) {
            EXPECT_TRUE(holes_still_zero(path, v.data_start));
        }
    }
    std::printf("%d of %lu volumes repaired\n", repaired_count, count);
    std::filesystem::remove_all(pattern);
}

}  // namespace
