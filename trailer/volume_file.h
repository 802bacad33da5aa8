// Access to the volume file. One file is open at a time: the program-wide
// volume handle lives inside the platform's implementation
// (volume_file_posix.cpp, volume_file_win.cpp). Nothing here prints; the
// trailer locator (locate_trailer.h) prints its own message.
#pragma once

#include <cstddef>
#include <cstdint>

// Opens an existing file for reading and writing, in binary mode, without
// creating or truncating it, and keeps other writers out while it is open.
// Only a regular file of a real file system is opened: it fails for a
// missing file, a directory, a device, a pipe or socket, a file of a kernel
// pseudo file system, a file with no name left, a file the user may not
// write, and a file another process has locked (on POSIX, an advisory
// lock) or, on Windows, holds open for writing.
bool volume_open(const char* path);

// Which of the process's standard output and standard error the file
// `path` names, or may name, so that text printed there could land in the
// volume. A disk file that cannot be identified counts unless it is of
// another size.
struct VolumeStreams {
    bool output = false;
    bool error = false;
};
VolumeStreams volume_as_standard_streams(const char* path);

enum class SeekFrom { end, current };

// Moves the file position; returns the new position or -1.
std::int64_t volume_seek(std::int64_t offset, SeekFrom origin);

// A read is one request; a write that moves part of the bytes goes on with
// the rest until all are written or a write moves none. The number of
// bytes moved, or -1.
std::int64_t volume_read(unsigned char* buffer, std::size_t size);
std::int64_t volume_write(const unsigned char* buffer, std::size_t size);

// True while the path given to volume_open still names the open file: it
// was not renamed over, moved away or deleted in the meantime.
bool volume_still_named();

// Makes written data durable on the storage device.
bool volume_flush();

// 0 when the file closed cleanly, -1 otherwise.
int volume_close();
