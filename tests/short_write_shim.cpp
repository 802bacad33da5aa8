// Preloaded into the tool by tests/posix_volume_write_test.cpp: the first
// write of a whole trailer block to a regular file (the volume) does what
// SHORT_WRITE_SHIM says, as a kernel may, and every other write goes
// through unchanged:
//   part         moves only its first half;
//   interrupted  moves nothing and fails with EINTR (a signal came first);
//   none         moves nothing and returns 0;
//   slow         is written whole a second after it was asked for (a slow
//                disk), so that what happens meanwhile can be seen.
// <unistd.h> is left out: this definition of write stands in for the one
// it declares.
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <time.h>

#include "trailer/trailer_block.h"

namespace {
using WriteFunction = ssize_t (*)(int, const void*, size_t);

bool is_regular_file(int fd)
{
    struct stat status = {};
    return fstat(fd, &status) == 0 && S_ISREG(status.st_mode);
}
}  // namespace

extern "C" ssize_t write(int fd, const void* bytes, size_t count)
{
    static const auto real_write = reinterpret_cast<WriteFunction>(dlsym(RTLD_NEXT, "write"));
    static bool done = false;
    const char* mode = std::getenv("SHORT_WRITE_SHIM");
    if (done || mode == nullptr || count != TRAILER_SIZE || !is_regular_file(fd)) {
        return real_write(fd, bytes, count);
    }
    done = true;
    if (std::strcmp(mode, "part") == 0) {
        return real_write(fd, bytes, count / 2);
    }
    if (std::strcmp(mode, "slow") == 0) {
        const struct timespec second = {1, 0};
        (void)nanosleep(&second, nullptr);
        return real_write(fd, bytes, count);
    }
    if (std::strcmp(mode, "interrupted") == 0) {
        errno = EINTR;
        return -1;
    }
    return 0;
}
