// Which name the Windows build hands to CreateFileW for a path as the user
// typed it. Pure computation over UTF-16 units, so that it is the same
// wherever it is built and tested; volume_file_win.cpp supplies the full
// path that GetFullPathNameW makes of the typed one.
//
// Every name is opened in the \\?\ form, which Windows takes literally,
// at every length. Win32 normalisation would otherwise change some names
// on the way (a trailing dot or space is dropped, so "td.pgd." opens
// "td.pgd"): a path whose normalisation changes a component is refused, so
// that the file opened is exactly the file named, or none. A name typed in
// the \\?\ form (or the NT form \??\) is used as typed. Device names (the
// \\.\ namespace, NUL, CON, COM1, pipes, disks and volumes) name no volume
// file and are refused.
#pragma once

#include <cstddef>

namespace windows_path_detail {
template <typename Unit> bool starts_with(const Unit* text, const char* start)
{
    for (; *start != '\0'; ++text, ++start) {
        if (static_cast<unsigned long>(*text) != static_cast<unsigned char>(*start)) {
            return false;
        }
    }
    return true;
}

template <typename Unit> bool is_separator(Unit unit)
{
    return unit == static_cast<Unit>('\\') || unit == static_cast<Unit>('/');
}

template <typename Unit> bool is_drive_letter(Unit unit)
{
    const unsigned long u = static_cast<unsigned long>(unit);
    return (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z');
}

// A component that normalisation would change: one that ends in a dot or
// a space, other than "." and "..".
template <typename Unit> bool has_component_normalisation_changes(const Unit* path)
{
    std::size_t start = 0;
    for (std::size_t at = 0;; ++at) {
        if (path[at] != 0 && !is_separator(path[at])) {
            continue;
        }
        const std::size_t length = at - start;
        if (length > 0) {
            const Unit last = path[at - 1];
            const bool dots_only = (length == 1 && path[start] == static_cast<Unit>('.')) ||
                                   (length == 2 && path[start] == static_cast<Unit>('.') &&
                                    path[start + 1] == static_cast<Unit>('.'));
            if (!dots_only && (last == static_cast<Unit>('.') || last == static_cast<Unit>(' '))) {
                return true;
            }
        }
        if (path[at] == 0) {
            return false;
        }
        start = at + 1;
    }
}

// True when the component that starts at `text` is `name`, in any case.
template <typename Unit> bool component_is(const Unit* text, const char* name)
{
    for (; *name != '\0'; ++text, ++name) {
        const Unit lower =
            *text >= 'A' && *text <= 'Z' ? static_cast<Unit>(*text + ('a' - 'A')) : *text;
        if (lower != static_cast<Unit>(*name)) {
            return false;
        }
    }
    return *text == 0 || *text == static_cast<Unit>('\\');
}

// "server\share\...": a share of a server, unless the "share" is the
// server's named-pipe or mailslot namespace, where opening connects to
// whatever program listens there.
template <typename Unit> bool is_share(const Unit* server_and_share)
{
    if (server_and_share[0] == 0 || server_and_share[0] == static_cast<Unit>('\\')) {
        return false;
    }
    const Unit* share = server_and_share;
    while (*share != 0 && *share != static_cast<Unit>('\\')) {
        ++share;
    }
    if (*share == 0) {
        return false;
    }
    ++share;
    return !component_is(share, "pipe") && !component_is(share, "mailslot");
}

// After \\?\: a drive path ("C:\...", with something after the backslash)
// or a share ("UNC\server\share\..."); nothing else names a volume file.
template <typename Unit> bool is_file_form(const Unit* rest)
{
    if (is_drive_letter(rest[0]) && rest[1] == static_cast<Unit>(':') &&
        rest[2] == static_cast<Unit>('\\') && rest[3] != 0) {
        return true;
    }
    return starts_with(rest, "UNC\\") && is_share(rest + 4);
}

// Writes `prefix` then `rest` into `out`; false when it does not fit.
template <typename Unit>
bool compose(const char* prefix, const Unit* rest, Unit* out, std::size_t room)
{
    std::size_t at = 0;
    for (; *prefix != '\0'; ++prefix) {
        if (at + 1 >= room) {
            return false;
        }
        out[at++] = static_cast<Unit>(static_cast<unsigned char>(*prefix));
    }
    for (; *rest != 0; ++rest) {
        if (at + 1 >= room) {
            return false;
        }
        out[at++] = *rest;
    }
    out[at] = 0;
    return true;
}
}  // namespace windows_path_detail

// True when `typed` is in the literal form (\\?\ or \??\): it is used as
// typed, and needs no full path.
template <typename Unit> bool is_literal_path(const Unit* typed)
{
    using namespace windows_path_detail;
    return starts_with(typed, "\\\\?\\") || starts_with(typed, "\\??\\");
}

// The name for CreateFileW, NUL-terminated in `out` (room for `room`
// units), from the path as typed and, for a path not in the literal form,
// the full path that GetFullPathNameW made of it. False when the path must
// be refused: it names a device, normalisation would change one of its
// components, or the result does not fit.
template <typename Unit>
bool path_to_open(const Unit* typed, const Unit* full, Unit* out, std::size_t room)
{
    using namespace windows_path_detail;
    if (is_literal_path(typed)) {
        const Unit* const rest = typed + 4;
        return is_file_form(rest) && compose("\\\\?\\", rest, out, room);
    }
    if (has_component_normalisation_changes(typed) || full == nullptr) {
        return false;
    }
    if (is_drive_letter(full[0]) && full[1] == static_cast<Unit>(':') &&
        full[2] == static_cast<Unit>('\\') && full[3] != 0) {
        return compose("\\\\?\\", full, out, room);
    }
    // \\server\share\...: a share, unless it is a device namespace.
    if (starts_with(full, "\\\\") && !starts_with(full, "\\\\.\\") &&
        !starts_with(full, "\\\\?\\") && is_share(full + 2)) {
        return compose("\\\\?\\UNC\\", full + 2, out, room);
    }
    return false;
}
