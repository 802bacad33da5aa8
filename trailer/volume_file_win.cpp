// Volume file access on Windows. The open's sharing mode lets others read
// the file but not write it for as long as the tool holds it. The path is
// the 8-bit text made from the UTF-16 command line (trailer/utf16_text.h);
// it goes back to UTF-16 for the wide API, in the literal \\?\ form
// (trailer/windows_path.h), so any name opens exactly as typed, or not at
// all.
#include "trailer/volume_file.h"

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include "trailer/utf16_text.h"
#include "trailer/windows_calls_win.h"
#include "trailer/windows_path.h"

namespace {
HANDLE volume_handle = INVALID_HANDLE_VALUE;

// The longest path the wide API takes, and room for a \\?\UNC\ prefix.
constexpr DWORD PATH_UNITS = 32768;
constexpr DWORD PREFIX_ROOM = 8;
wchar_t typed_path[PATH_UNITS];
wchar_t full_path[PATH_UNITS];
// The name the volume was opened by, kept for volume_still_named.
wchar_t open_path[PREFIX_ROOM + PATH_UNITS];

// The name to hand to CreateFileW (trailer/windows_path.h), or nullptr when
// the text names no volume file: a device, or a name that Win32
// normalisation would turn into another file's.
const wchar_t* openable_path(const char* path)
{
    std::size_t length = 0;
    if (!utf8_to_utf16(path, typed_path, PATH_UNITS, length) || length == 0) {
        return nullptr;
    }
    const wchar_t* full = nullptr;
    if (!is_literal_path(typed_path)) {
        // 32,767 units, the longest path Windows documents; Wine's
        // GetFullPathNameW fails a drive-relative path at 32,768.
        constexpr DWORD FULL_PATH_UNITS = PATH_UNITS - 1;
        const DWORD full_length =
            windows_calls().GetFullPathNameW(typed_path, FULL_PATH_UNITS, full_path, nullptr);
        if (full_length == 0 || full_length >= FULL_PATH_UNITS) {
            return nullptr;
        }
        full = full_path;
    }
    return path_to_open(typed_path, full, open_path, PREFIX_ROOM + PATH_UNITS) ? open_path
                                                                               : nullptr;
}
}  // namespace

bool volume_open(const char* path)
{
    const wchar_t* const wide = openable_path(path);
    if (wide == nullptr) {
        return false;
    }
    // No security attributes: the handle is not inherited.
    const HANDLE file =
        windows_calls().CreateFileW(wide, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        return false;
    }
    // Only a file on a disk holds a volume; device names are refused
    // before the open already, this is a second guard.
    if (windows_calls().GetFileType(file) != FILE_TYPE_DISK) {
        windows_calls().CloseHandle(file);
        return false;
    }
    volume_handle = file;
    return true;
}

namespace {
bool identify(HANDLE file, BY_HANDLE_FILE_INFORMATION& info)
{
    return file != INVALID_HANDLE_VALUE && file != nullptr &&
           windows_calls().GetFileType(file) == FILE_TYPE_DISK &&
           windows_calls().GetFileInformationByHandle(file, &info) != FALSE;
}

bool same_file(const BY_HANDLE_FILE_INFORMATION& a, const BY_HANDLE_FILE_INFORMATION& b)
{
    return a.dwVolumeSerialNumber == b.dwVolumeSerialNumber &&
           a.nFileIndexHigh == b.nFileIndexHigh && a.nFileIndexLow == b.nFileIndexLow;
}

// Whether text written to `stream` (standard output or error) may land in
// the file `named` describes. Only a disk file can be it. A disk file that
// will not say which file it is (under Wine, a redirection a Linux shell
// made) is taken for the volume unless its size shows it is another file.
bool may_be_file(HANDLE stream, const BY_HANDLE_FILE_INFORMATION& named)
{
    if (stream == INVALID_HANDLE_VALUE || stream == nullptr ||
        windows_calls().GetFileType(stream) != FILE_TYPE_DISK) {
        return false;
    }
    BY_HANDLE_FILE_INFORMATION info = {};
    if (windows_calls().GetFileInformationByHandle(stream, &info) != FALSE) {
        return same_file(info, named);
    }
    LARGE_INTEGER size = {};
    if (windows_calls().GetFileSizeEx(stream, &size) == FALSE) {
        return true;
    }
    const std::uint64_t named_size =
        (static_cast<std::uint64_t>(named.nFileSizeHigh) << 32) | named.nFileSizeLow;
    return static_cast<std::uint64_t>(size.QuadPart) == named_size;
}
}  // namespace

VolumeStreams volume_as_standard_streams(const char* path)
{
    const wchar_t* const wide = openable_path(path);
    if (wide == nullptr) {
        return {};
    }
    // Opened to read its identity only: no data access, sharing everything.
    const HANDLE file =
        windows_calls().CreateFileW(wide, 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                    nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    BY_HANDLE_FILE_INFORMATION named = {};
    const bool known = identify(file, named);
    if (file != INVALID_HANDLE_VALUE) {
        windows_calls().CloseHandle(file);
    }
    // Standard output is never a folder.
    if (!known || (named.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        return {};
    }
    return {may_be_file(windows_calls().GetStdHandle(STD_OUTPUT_HANDLE), named),
            may_be_file(windows_calls().GetStdHandle(STD_ERROR_HANDLE), named)};
}

std::int64_t volume_seek(std::int64_t offset, SeekFrom origin)
{
    const DWORD method = origin == SeekFrom::end ? FILE_END : FILE_CURRENT;
    const std::uint64_t bits = static_cast<std::uint64_t>(offset);
    LONG high = static_cast<LONG>(bits >> 32);
    // A low word of 0xFFFFFFFF is a legitimate position past 4 GiB; only
    // the error code tells it from a failure.
    windows_calls().SetLastError(NO_ERROR);
    const DWORD low = windows_calls().SetFilePointer(
        volume_handle, static_cast<LONG>(bits & 0xFFFFFFFFu), &high, method);
    if (low == INVALID_SET_FILE_POINTER && windows_calls().GetLastError() != NO_ERROR) {
        return -1;
    }
    return static_cast<std::int64_t>((static_cast<std::uint64_t>(static_cast<DWORD>(high)) << 32) |
                                     low);
}

std::int64_t volume_read(unsigned char* buffer, std::size_t size)
{
    DWORD moved = 0;
    if (windows_calls().ReadFile(volume_handle, buffer, static_cast<DWORD>(size), &moved,
                                 nullptr) == FALSE) {
        return -1;
    }
    return moved;
}

// A write that moves part of the bytes (a sparse file whose disk filled up)
// goes on with the rest, so that the block is never left half written
// while the disk can still take it.
std::int64_t volume_write(const unsigned char* buffer, std::size_t size)
{
    std::size_t done = 0;
    while (done < size) {
        DWORD moved = 0;
        if (windows_calls().WriteFile(volume_handle, buffer + done, static_cast<DWORD>(size - done),
                                      &moved, nullptr) == FALSE) {
            return -1;
        }
        if (moved == 0) {
            break;
        }
        done += moved;
    }
    return static_cast<std::int64_t>(done);
}

// The open shares neither writing nor deleting, so Windows lets no one
// rename, move or delete the file while the tool holds it; but a file
// server's own side, another machine through it, or the host of a
// compatibility layer is not bound by that. The name opened is looked up
// again (sharing everything, no data access) and must still lead to the
// same file: the same volume serial number and file index.
bool volume_still_named()
{
    const HANDLE named = windows_calls().CreateFileW(
        open_path, 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
        OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    BY_HANDLE_FILE_INFORMATION now_named = {};
    BY_HANDLE_FILE_INFORMATION held = {};
    const bool same =
        identify(named, now_named) && identify(volume_handle, held) && same_file(now_named, held);
    if (named != INVALID_HANDLE_VALUE) {
        windows_calls().CloseHandle(named);
    }
    return same;
}

bool volume_flush()
{
    return windows_calls().FlushFileBuffers(volume_handle) != 0;
}

int volume_close()
{
    const HANDLE file = volume_handle;
    volume_handle = INVALID_HANDLE_VALUE;
    return windows_calls().CloseHandle(file) != FALSE ? 0 : -1;
}
