// macOS and the BSDs implement flock with the same locks as fcntl, owned
// differently: a record lock taken after a flock lock on the same file
// would collide with it. flock alone is seen by both kinds there.
#include "trailer/advisory_lock.h"

#include <cerrno>
#include <sys/file.h>

bool lock_against_writers(int fd)
{
    if (flock(fd, LOCK_EX | LOCK_NB) == 0) {
        return true;
    }
    return errno != EAGAIN && errno != EWOULDBLOCK;
}
