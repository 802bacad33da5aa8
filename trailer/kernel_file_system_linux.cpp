// Linux tells a file system by the magic number that fstatfs reports.
#include "trailer/kernel_file_system.h"

#include <algorithm>
#include <iterator>
#include <sys/vfs.h>

namespace {
// The kernel's own file systems, from <linux/magic.h>; written out so that
// the build needs no kernel headers.
constexpr unsigned long KERNEL_FILE_SYSTEMS[] = {
    0x9fa0,      // proc
    0x62656572,  // sysfs
    0x64626720,  // debugfs
    0x74726163,  // tracefs
    0x73636673,  // securityfs
    0x62656570,  // configfs
    0xde5e81e4,  // efivarfs
    0x27e0eb,    // cgroup
    0x63677270,  // cgroup2
    0xcafe4a11,  // bpf
    0x6165676c,  // pstore
    0x1cd1,      // devpts
    0x65735543,  // fusectl
    0x42494e4d,  // binfmt_misc
    0xf97cff8c,  // selinuxfs
    0x43415d53,  // smackfs
    0x6e736673,  // nsfs
    0x67596969,  // rpc_pipefs
    0x19800202,  // mqueue
    0x50495045,  // pipefs
    0x534f434b,  // sockfs
    0x09041934,  // anon_inode_fs
};
}  // namespace

bool on_kernel_file_system(int fd)
{
    struct statfs info = {};
    if (fstatfs(fd, &info) != 0) {
        return true;  // unknown: not trusted with a write
    }
    const unsigned long type = static_cast<unsigned long>(info.f_type) & 0xffffffffUL;
    return std::any_of(std::begin(KERNEL_FILE_SYSTEMS), std::end(KERNEL_FILE_SYSTEMS),
                       [type](unsigned long kernel) { return kernel == type; });
}
