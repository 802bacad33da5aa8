// The name the Windows build opens for a typed path: exactly the file named,
// in the literal \\?\ form, or none.
#include <gtest/gtest.h>

#include <string>

#include "trailer/windows_path.h"

namespace {

// "refused" when the path must not be opened.
std::u16string opened(const std::u16string& typed, const std::u16string& full)
{
    char16_t out[512];
    // Typed paths that is_literal_path accepts get nullptr in place of a full path, as the cases
    // with an empty `full` expect.
    const char16_t* const full_path = is_literal_path(typed.c_str()) ? nullptr : full.c_str();
    // The answer is read from out up to its first NUL.
    return path_to_open(typed.c_str(), full_path, out, 512) ? std::u16string(out) : u"refused";
}

TEST(WindowsPath, NamesExactlyWhatWasTypedOrNothing)
{
    // Each case pairs a typed path with the full path its resolution gives and the name that must
    // be opened; "refused" stands for a false return, for devices, pipes, mailslots, volumes and
    // names whose full path lost a trailing dot or space.
    const struct {
        const char* name;
        std::u16string typed;
        std::u16string full;  // what GetFullPathNameW makes of it
        std::u16string want;
    } cases[] = {
        {"relative", u"td.pgd", u"C:\\v\\td.pgd", u"\\\\?\\C:\\v\\td.pgd"},
        {"forward slashes", u"a/td.pgd", u"C:\\v\\a\\td.pgd", u"\\\\?\\C:\\v\\a\\td.pgd"},
        {"dot components", u".\\a\\..\\td.pgd", u"C:\\v\\td.pgd", u"\\\\?\\C:\\v\\td.pgd"},
        {"share", u"\\\\srv\\share\\td.pgd", u"\\\\srv\\share\\td.pgd",
         u"\\\\?\\UNC\\srv\\share\\td.pgd"},
        {"trailing dot", u"td.pgd.", u"C:\\v\\td.pgd", u"refused"},
        {"trailing space", u"td.pgd ", u"C:\\v\\td.pgd", u"refused"},
        {"folder with a trailing dot", u"dir.\\td.pgd", u"C:\\v\\dir\\td.pgd", u"refused"},
        {"three dots", u"...\\td.pgd", u"C:\\v\\td.pgd", u"refused"},
        {"literal, dot kept", u"\\\\?\\C:\\v\\td.pgd.", u"", u"\\\\?\\C:\\v\\td.pgd."},
        {"NT form", u"\\??\\C:\\v\\td.pgd", u"", u"\\\\?\\C:\\v\\td.pgd"},
        {"literal share", u"\\\\?\\UNC\\srv\\share\\td.pgd", u"",
         u"\\\\?\\UNC\\srv\\share\\td.pgd"},
        {"NUL", u"NUL", u"\\\\.\\NUL", u"refused"},
        {"COM1", u"COM1", u"\\\\.\\COM1", u"refused"},
        {"pipe", u"\\\\.\\pipe\\x", u"\\\\.\\pipe\\x", u"refused"},
        {"remote pipe", u"\\\\srv\\pipe\\x", u"\\\\srv\\pipe\\x", u"refused"},
        {"remote pipe, any case", u"\\\\srv\\PiPe\\x", u"\\\\srv\\PiPe\\x", u"refused"},
        {"remote mailslot", u"\\\\srv\\mailslot\\x", u"\\\\srv\\mailslot\\x", u"refused"},
        {"literal remote pipe", u"\\\\?\\UNC\\srv\\pipe\\x", u"", u"refused"},
        {"share named pipes", u"\\\\srv\\pipes\\td.pgd", u"\\\\srv\\pipes\\td.pgd",
         u"\\\\?\\UNC\\srv\\pipes\\td.pgd"},
        {"server alone", u"\\\\srv", u"\\\\srv", u"refused"},
        {"physical drive", u"\\\\.\\PhysicalDrive0", u"\\\\.\\PhysicalDrive0", u"refused"},
        {"volume", u"\\\\.\\E:", u"\\\\.\\E:", u"refused"},
        {"literal volume", u"\\\\?\\E:", u"", u"refused"},
        {"literal root of a volume", u"\\\\?\\E:\\", u"", u"refused"},
        {"global root", u"\\\\?\\GLOBALROOT\\Device\\Harddisk0", u"", u"refused"},
        {"volume by GUID", u"\\\\?\\Volume{0}\\td.pgd", u"", u"refused"},
        {"NT device", u"\\??\\NUL", u"", u"refused"},
        {"empty", u"", u"", u"refused"},
    };
    for (const auto& c : cases) {
        // The case's name tells which one failed.
        EXPECT_EQ(opened(c.typed, c.full), c.want) << c.name;
    }
}

TEST(WindowsPath, ResultThatDoesNotFitIsRefused)
{
    char16_t out[8];
    EXPECT_FALSE(path_to_open(u"td.pgd", u"C:\\v\\td.pgd", out, 8));
}

}  // namespace
