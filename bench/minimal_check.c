/* The floor for a check: the system calls the tool makes to check a sound
 * volume, in the same order, with nothing around them. Linked the same way
 * as the release binary, its instruction count is what any program doing
 * this work must spend; the benchmark compares the tool with it. */
#define _GNU_SOURCE
#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

static const char banner[] =
    "VolumeSalvager. Jan  1 1970 00:00:00\n"
    "Utility, that help you to restore crashed PGP Volume.\n"
    "WARNING! Use this software at Your Own RISK!\n"
    "(c) the VolumeSalvager authors, https://volumesalvager.example/\n"
    "Tested on PDP 8.0 Volumes.\n";

int main(int argc, char** argv)
{
    struct stat named, stream, opened;
    struct statfs fs;
    struct flock whole = {.l_type = F_WRLCK, .l_whence = SEEK_SET};
    unsigned char block[2048];
    int fd;

    if (argc != 2) {
        return 2;
    }
    for (fd = 0; fd <= 2; ++fd) {
        fcntl(fd, F_GETFD);
    }
    signal(SIGXFSZ, SIG_IGN);
    signal(SIGPIPE, SIG_IGN);
    stat(argv[1], &named);
    fstat(1, &stream);
    fstat(2, &stream);
    stat(argv[1], &named);
    fd = open(argv[1], O_RDWR | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) {
        return 1;
    }
    fstat(fd, &opened);
    fstat(1, &stream);
    fstat(2, &stream);
    fstatfs(fd, &fs);
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    flock(fd, LOCK_EX | LOCK_NB);
    fcntl(fd, F_OFD_SETLK, &whole);
    lseek(fd, 0, SEEK_END);
    lseek(fd, -2048, SEEK_CUR);
    if (read(fd, block, sizeof block) != (ssize_t)sizeof block) {
        return 1;
    }
    close(fd);
    fputs(banner, stdout);
    fputs(block[4] == block[6] && block[5] == block[7] && block[8] == block[10] &&
                  block[9] == block[11]
              ? "This is broken PGP volume.\n"
              : "Terminating: This File Is Not Broken ?\n",
          stdout);
    return 0;
}
