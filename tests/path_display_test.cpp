// How a path is shown on a terminal: nothing in it can drive the terminal,
// and every letter a user can type is shown as typed.
#include <gtest/gtest.h>

#include <string>

#include "cli/dialogue/path_display.h"

namespace {

// Gathers whatever display_for_terminal hands the callback into one string: the callback gets
// `&out` back as its context and appends each piece in the order it arrives.
std::string displayed(const std::string& path)
{
    std::string out;
    display_for_terminal(
        path.c_str(),
        [](const char* bytes, std::size_t length, void* context) {
            static_cast<std::string*>(context)->append(bytes, length);
        },
        &out);
    return out;
}

// Letters in valid UTF-8 pass as they are; controls and malformed bytes appear as \xNN, one per
// byte. For example, "a\x80z" shows as a, \x80, z. In the C1 case, the two-byte sequences for
// U+0080 to U+009F are escaped, while \xc2\xa0, which is U+00A0 and not a control, is kept.
TEST(PathDisplay, ControlsAndStrayBytesAreEscapedLettersKept)
{
    const struct {
        const char* name;
        std::string path;
        std::string shown;
    } cases[] = {
        {"plain", "volumes/my volume.pgd", "volumes/my volume.pgd"},
        {"letters of other scripts",
         "\xc5\x82\xc3\xb3"
         "d\xc5\xba/\xd0\x96/\xe6\x97\xa5/\xf0\x9f\x98\x80",
         "\xc5\x82\xc3\xb3"
         "d\xc5\xba/\xd0\x96/\xe6\x97\xa5/\xf0\x9f\x98\x80"},
        {"escape sequences", "x\x1b[2J\x1b]0;T\x07", "x\\x1b[2J\\x1b]0;T\\x07"},
        {"line breaks and tab", "a\nb\rc\td", "a\\x0ab\\x0dc\\x09d"},
        {"delete", "a\x7f", "a\\x7f"},
        {"C1 controls", "\xc2\x80\xc2\x9b\xc2\x9f\xc2\xa0",
         "\\xc2\\x80\\xc2\\x9b\\xc2\\x9f\xc2\xa0"},
        {"stray continuation", "a\x80z", "a\\x80z"},
        {"cut short at the end", "a\xe6\x97", "a\\xe6\\x97"},
        {"cut short in the middle", "\xe6\x97z", "\\xe6\\x97z"},
        {"overlong slash", "\xc0\xaf", "\\xc0\\xaf"},
        {"surrogate", "\xed\xa0\x80", "\\xed\\xa0\\x80"},
        {"past U+10FFFF", "\xf4\x90\x80\x80", "\\xf4\\x90\\x80\\x80"},
        {"Latin-1 byte", "caf\xe9", "caf\\xe9"},
        {"empty", "", ""},
    };
    for (const auto& c : cases) {
        // EXPECT rather than ASSERT, so every case runs, and the case name on a failure shows
        // which one failed.
        EXPECT_EQ(displayed(c.path), c.shown) << c.name;
    }
}

}  // namespace
