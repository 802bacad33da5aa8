// A planted fault, for the sweep's check of itself: fsync is made, but its
// result is ignored, as if the tool's flush did not look at it. Linked
// into a copy of the tool, this definition stands in for the C library's.
#include <sys/syscall.h>
#include <unistd.h>

extern "C" int fsync(int fd)
{
    (void)syscall(SYS_fsync, fd);
    return 0;
}
