// The screen a pseudo console's output draws, as the Windows table reads
// it: text placed by cursor moves and erasures, never the raw bytes.
#include "tests/vt_screen.h"

#include <gtest/gtest.h>

#include <string>

namespace {
// One case: bytes fed to a fresh 20x4 screen, and the vt_text that must come out.
struct Drawing {
    const char* what;
    const char* bytes;
    const char* screen;  // rows of a 20x4 screen, trailing blanks left out
};

// In "moves stop at the edges", ESC[99;99H clamps to row 3, column 19, and ESC[99A then stops at
// row 0 in the same column.
const Drawing DRAWINGS[] = {
    {"plain lines", "ab\r\ncd\r\n", "ab\ncd\n"},
    {"line feed keeps the column", "ab\ncd", "ab\n  cd\n"},
    {"carriage return overwrites", "abc\rX", "Xbc\n"},
    {"clear screen, then home", "junk\x1b[2J\x1b[Htext", "text\n"},
    {"cursor position is 1-based", "\x1b[2;3Hx", "\n  x\n"},
    {"missing parameters mean 1", "\x1b[;Hx\x1b[Hy", "y\n"},
    {"a forward move stands for blanks", "Press\x1b[1CY", "Press Y\n"},
    {"a forward move of several", "a\x1b[3Cb", "a   b\n"},
    {"back, up, down", "abc\x1b[2DX\x1b[BY\x1b[AZ", "aXcZ\n  Y\n"},
    {"column absolute", "abcdef\x1b[3GX", "abXdef\n"},
    {"row absolute", "a\x1b[3dX", "a\n\n X\n"},
    {"erase to the end of line", "abcdef\x1b[4D\x1b[K", "ab\n"},
    {"erase to the start of line", "abcdef\x1b[3D\x1b[1K", "    ef\n"},
    {"erase the line", "ab\r\nabcdef\x1b[2K", "ab\n"},
    {"erase characters", "abcdef\x1b[1G\x1b[3X", "   def\n"},
    {"erase below", "ab\r\ncd\r\nef\x1b[2;2H\x1b[J", "ab\nc\n"},
    {"hidden cursor and colours draw nothing", "\x1b[?25l\x1b[31mred\x1b[0m\x1b[?25h", "red\n"},
    {"a title draws nothing", "\x1b]0;C:\\title\x07ok", "ok\n"},
    {"a title ended by ST", "\x1b]0;t\x1b\\ok", "ok\n"},
    {"UTF-8 letters", "\xd0\xa2\xc3\xbc\xe5\x8d\xb7", "\xd0\xa2\xc3\xbc\xe5\x8d\xb7\n"},
    {"a broken UTF-8 byte is shown as such", "a\x80z", "a\xef\xbf\xbdz\n"},
    {"the last column wraps only on the next letter", "12345678901234567890\r\nx",
     "12345678901234567890\nx\n"},
    {"a full line wraps", "123456789012345678901", "12345678901234567890\n1\n"},
    {"the bottom line scrolls", "1\r\n2\r\n3\r\n4\r\n5", "2\n3\n4\n5\n"},
    {"moves stop at the edges", "\x1b[99;99Hx\x1b[99Ay",
     "                   y\n\n\n                   x\n"},
    {"backspace", "ab\bX", "aX\n"},
    {"a sequence has parameters of its own", "\x1b[3;5H\x1b[2Hx", "\nx\n"},
};

std::string drawn(const char* bytes, std::size_t split)
{
    // Static because its cells take 128 * 256 * 4 = 131072 bytes, kept off the stack; vt_start
    // resets it on each call, so no case reaches into the next.
    static VtScreen screen;
    vt_start(screen, 20, 4);
    const std::string all(bytes);
    // A split past the end feeds everything first and nothing after; split 0 does the reverse.
    const std::size_t first = split < all.size() ? split : all.size();
    vt_feed(screen, all.data(), first);
    vt_feed(screen, all.data() + first, all.size() - first);
    char text[4096];
    EXPECT_TRUE(vt_text(screen, text, sizeof text));
    return text;
}

// Every drawing, fed whole and split at every byte: a pseudo console's
// writes may cut a sequence or a letter anywhere.
TEST(VtScreen, DrawsWhatATerminalShows)
{
    for (const Drawing& drawing : DRAWINGS) {
        const std::size_t length = std::string(drawing.bytes).size();
        // Runs up to and including the length, so both the empty first part and the empty second
        // part are tried.
        for (std::size_t split = 0; split <= length; ++split) {
            EXPECT_EQ(drawn(drawing.bytes, split), drawing.screen)
                << drawing.what << ", split after byte " << split;
        }
    }
}

TEST(VtScreen, AResizeKeepsWhatFits)
{
    static VtScreen screen;
    vt_start(screen, 20, 4);
    // 29 is the byte count: 8 + 8 + 5 + 8 for ESC[4;20H, which leaves the cursor at row 3, column
    // 19.
    vt_feed(screen, "abcdef\r\nsecond\r\nthird\x1b[4;20H", 29);
    vt_resize(screen, 3, 2);
    char text[256];
    ASSERT_TRUE(vt_text(screen, text, sizeof text));
    EXPECT_EQ(std::string(text), "abc\nsec\n");
    // The resize clamped the cursor to row 1, column 2, so Z replaces the 'c' of "sec".
    vt_feed(screen, "Z", 1);  // the cursor was brought inside
    ASSERT_TRUE(vt_text(screen, text, sizeof text));
    EXPECT_EQ(std::string(text), "abc\nseZ\n");
}

TEST(VtScreen, TextThatDoesNotFitIsRefused)
{
    static VtScreen screen;
    vt_start(screen, 20, 4);
    vt_feed(screen, "abcdef", 6);
    char text[6];
    // "abcdef\n" and its NUL need 8 bytes, so 6 is too few, and 0 is refused before anything is
    // read.
    EXPECT_FALSE(vt_text(screen, text, sizeof text));
    EXPECT_FALSE(vt_text(screen, text, 0));
    char room[8];
    EXPECT_TRUE(vt_text(screen, room, sizeof room));
    EXPECT_EQ(std::string(room), "abcdef\n");
}
}  // namespace
