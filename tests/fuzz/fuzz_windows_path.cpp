// The name the Windows build opens for a typed path. Property, against a
// model written here independently: the name is either refused, or it is
// the literal \\?\ form of exactly what was typed (a literal path) or of the
// full path (any other), with no component that Win32 normalisation would
// have changed; it never drops or adds a character of a component.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz_check.h"
#include "trailer/windows_path.h"

namespace {
using Text = std::u16string;

bool begins(const Text& text, const Text& start)
{
    return text.compare(0, start.size(), start) == 0;
}

bool is_letter(char16_t unit)
{
    return (unit >= u'A' && unit <= u'Z') || (unit >= u'a' && unit <= u'z');
}

// "X:\" and at least one more unit.
bool drive_path(const Text& text)
{
    return text.size() > 3 && is_letter(text[0]) && text[1] == u':' && text[2] == u'\\';
}

bool component_would_change(const Text& typed)
{
    Text component;
    for (std::size_t i = 0; i <= typed.size(); ++i) {
        if (i == typed.size() || typed[i] == u'\\' || typed[i] == u'/') {
            if (!component.empty() && component != u"." && component != u".." &&
                (component.back() == u'.' || component.back() == u' ')) {
                return true;
            }
            component.clear();
        } else {
            component += typed[i];
        }
    }
    return false;
}

Text lower_case(Text text)
{
    std::transform(text.begin(), text.end(), text.begin(), [](char16_t unit) {
        return unit >= u'A' && unit <= u'Z' ? static_cast<char16_t>(unit - u'A' + u'a') : unit;
    });
    return text;
}

// "server\share..." with a server name and a share that is not the
// server's pipe or mailslot namespace.
bool share_of_server(const Text& text)
{
    const std::size_t slash = text.find(u'\\');
    if (text.empty() || slash == 0 || slash == Text::npos) {
        return false;
    }
    const std::size_t end = text.find(u'\\', slash + 1);
    const Text share =
        lower_case(text.substr(slash + 1, end == Text::npos ? Text::npos : end - slash - 1));
    return share != u"pipe" && share != u"mailslot";
}

// What must be opened, or u"" for a refusal.
Text model(const Text& typed, const Text& full)
{
    if (begins(typed, u"\\\\?\\") || begins(typed, u"\\??\\")) {
        const Text rest = typed.substr(4);
        const bool share = begins(rest, u"UNC\\") && share_of_server(rest.substr(4));
        return drive_path(rest) || share ? u"\\\\?\\" + rest : u"";
    }
    if (component_would_change(typed)) {
        return u"";
    }
    if (drive_path(full)) {
        return u"\\\\?\\" + full;
    }
    if (begins(full, u"\\\\") && !begins(full, u"\\\\.\\") && !begins(full, u"\\\\?\\") &&
        share_of_server(full.substr(2))) {
        return u"\\\\?\\UNC\\" + full.substr(2);
    }
    return u"";
}

// Units from the input, a small alphabet that reaches every form often.
char16_t unit_of(std::uint8_t byte)
{
    static const char16_t alphabet[] = u"\\/.?: CcUNLlaxX1\u00e9\u0141";
    return byte < 16 ? alphabet[byte % (sizeof alphabet / sizeof alphabet[0] - 1)]
                     : static_cast<char16_t>(byte == 0xff ? 0x3000 : byte);
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // The typed path, then after a 0 byte the full path.
    Text typed;
    Text full;
    Text* into = &typed;
    for (std::size_t i = 0; i < size; ++i) {
        if (data[i] == 0 && into == &typed) {
            into = &full;
        } else if (data[i] != 0) {
            *into += unit_of(data[i]);
        }
    }
    Text out(typed.size() + full.size() + 16, u'#');
    const char16_t* const full_path = is_literal_path(typed.c_str()) ? nullptr : full.c_str();
    const bool accepted = path_to_open(typed.c_str(), full_path, &out[0], out.size());
    const Text want = model(typed, full);
    if (accepted) {
        FUZZ_CHECK(Text(out.c_str()) == want);
    } else {
        FUZZ_CHECK(want.empty());
    }
    return 0;
}
