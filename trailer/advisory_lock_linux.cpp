// Linux keeps flock locks and fcntl record locks apart: a program that
// takes either kind must find the file locked, so both are taken.
#include "trailer/advisory_lock.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>

namespace {
bool held_elsewhere(int error)
{
    return error == EAGAIN || error == EACCES || error == EWOULDBLOCK;
}

// The fcntl kind, as an open file description lock: it belongs to this
// open file, not to the process, and is released by the close. A kernel
// without them gets a process-owned lock, which does as well here.
bool take_record_lock(int fd)
{
    struct flock whole_file = {};
    whole_file.l_type = F_WRLCK;
    whole_file.l_whence = SEEK_SET;
    whole_file.l_start = 0;
    whole_file.l_len = 0;
    if (fcntl(fd, F_OFD_SETLK, &whole_file) == 0) {
        return true;
    }
    if (errno != EINVAL) {
        return !held_elsewhere(errno);
    }
    if (fcntl(fd, F_SETLK, &whole_file) == 0) {
        return true;
    }
    return !held_elsewhere(errno);
}

bool take_flock(int fd)
{
    if (flock(fd, LOCK_EX | LOCK_NB) == 0) {
        return true;
    }
    return !held_elsewhere(errno);
}
}  // namespace

bool lock_against_writers(int fd)
{
    return take_flock(fd) && take_record_lock(fd);
}
