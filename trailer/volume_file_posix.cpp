// Volume file access on POSIX systems (Linux, macOS, the BSDs).
//
// POSIX has no sharing modes; other writers are kept out with advisory
// whole-file write locks taken without waiting (advisory_lock_*.cpp). Every copy of this tool takes
// them, so a second one is refused while the first holds the file. Programs that take no advisory
// lock are not stopped by them; the block is read again before it is written (locate_trailer) so
// that their data is not overwritten either.
#include "trailer/volume_file.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include "trailer/advisory_lock.h"
#include "trailer/kernel_file_system.h"

static_assert(sizeof(off_t) == 8, "volume files past 2 GiB need 64-bit file offsets");

namespace {
int volume_handle = -1;
const char* volume_path = nullptr;  // as given to volume_open, for the rename check

// No controlling terminal is taken, and nothing swapped in between the
// examination and the open can make the open wait (a FIFO without a
// reader, a serial line without carrier).
constexpr int OPEN_FLAGS = O_RDWR | O_CLOEXEC | O_NOCTTY | O_NONBLOCK;

bool same_file(const struct stat& a, const struct stat& b)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// Only a regular file that still has a name can hold a volume. A device,
// even a free disk, is refused: a disk may carry a mounted file system
// through a stacked device that no open can see. A FIFO, socket or
// terminal is refused before it is ever opened.
bool may_hold_volume(const struct stat& info)
{
    return S_ISREG(info.st_mode) && info.st_nlink > 0;
}

bool is_stream(int fd, const struct stat& file)
{
    struct stat stream = {};
    return fstat(fd, &stream) == 0 && same_file(stream, file);
}

bool is_standard_stream(const struct stat& file)
{
    return is_stream(STDOUT_FILENO, file) || is_stream(STDERR_FILENO, file);
}

// Standard input, output and error are never the volume: text meant for
// them must not land in it, even when one of them was closed at start.
int above_standard_streams(int fd)
{
    if (fd < 0 || fd > STDERR_FILENO) {
        return fd;
    }
    const int moved = fcntl(fd, F_DUPFD_CLOEXEC, STDERR_FILENO + 1);
    close(fd);
    return moved;
}

// A write that crosses the file size limit would stop part-way; it is
// refused whole instead, so the block is either written or left alone.
bool within_file_size_limit(std::size_t size)
{
    struct rlimit limit = {};
    if (getrlimit(RLIMIT_FSIZE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) {
        return true;
    }
    const off_t position = lseek(volume_handle, 0, SEEK_CUR);
    return position >= 0 && static_cast<rlim_t>(position) + size <= limit.rlim_cur;
}

// The open was non-blocking; reads and writes of the volume are not. The
// flags are read first: a failed read of them must never be taken as a
// set of flags (it would turn on O_APPEND, and the block would be written
// at the file's end).
bool make_blocking(int fd)
{
    const int flags = fcntl(fd, F_GETFL);
    return flags != -1 && fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) == 0;
}

// Everything the open descriptor must be before the tool reads a byte.
bool is_the_volume(int fd, const struct stat& named)
{
    struct stat opened = {};
    return fstat(fd, &opened) == 0 && may_hold_volume(opened) && same_file(opened, named) &&
           !is_standard_stream(opened) && !on_kernel_file_system(fd) && make_blocking(fd) &&
           lock_against_writers(fd);
}
}  // namespace

bool volume_open(const char* path)
{
    // The path is examined first: what is not a regular file is never
    // opened, since opening a device or a FIFO can already act on it.
    struct stat named = {};
    if (stat(path, &named) != 0 || !may_hold_volume(named)) {
        return false;
    }
    const int fd = above_standard_streams(open(path, OPEN_FLAGS));
    if (fd < 0) {
        return false;
    }
    if (!is_the_volume(fd, named)) {
        close(fd);
        return false;
    }
    volume_handle = fd;
    volume_path = path;
    return true;
}

// Only a file that could be opened as a volume counts: /dev/stdout on a
// terminal names the terminal, which is refused at the open like any other
// device, with the banner printed as usual.
VolumeStreams volume_as_standard_streams(const char* path)
{
    struct stat named = {};
    if (stat(path, &named) != 0 || !may_hold_volume(named)) {
        return {};
    }
    return {is_stream(STDOUT_FILENO, named), is_stream(STDERR_FILENO, named)};
}

std::int64_t volume_seek(std::int64_t offset, SeekFrom origin)
{
    const int whence = origin == SeekFrom::end ? SEEK_END : SEEK_CUR;
    return lseek(volume_handle, static_cast<off_t>(offset), whence);
}

std::int64_t volume_read(unsigned char* buffer, std::size_t size)
{
    return read(volume_handle, buffer, size);
}

std::int64_t volume_write(const unsigned char* buffer, std::size_t size)
{
    if (!within_file_size_limit(size)) {
        return -1;
    }
    // A write that moves part of the bytes goes on with the rest, so that
    // the block is never left half written by one short write.
    std::size_t done = 0;
    while (done < size) {
        const ssize_t moved = write(volume_handle, buffer + done, size - done);
        if (moved < 0 && errno == EINTR) {
            continue;
        }
        if (moved <= 0) {
            return moved < 0 ? -1 : static_cast<std::int64_t>(done);
        }
        done += static_cast<std::size_t>(moved);
    }
    return static_cast<std::int64_t>(done);
}

bool volume_still_named()
{
    struct stat named = {};
    struct stat opened = {};
    return stat(volume_path, &named) == 0 && fstat(volume_handle, &opened) == 0 &&
           same_file(named, opened) && opened.st_nlink > 0;
}

bool volume_flush()
{
#ifdef F_FULLFSYNC
    // macOS: fsync alone leaves the data in the drive's cache.
    if (fcntl(volume_handle, F_FULLFSYNC) == 0) {
        return true;
    }
#endif
    return fsync(volume_handle) == 0;
}

int volume_close()
{
    const int fd = volume_handle;
    volume_handle = -1;
    return close(fd) == 0 ? 0 : -1;
}
