// The file systems that macOS and the BSDs make up in the kernel are told
// apart by name; everything that stores files is not one of them.
#include <gtest/gtest.h>

#include "trailer/kernel_file_system_names.h"

TEST(KernelFileSystemNames, OnlyTheKernelsOwnAreRefused)
{
    for (const char* kernel :
         {"procfs", "linprocfs", "linsysfs", "devfs", "fdescfs", "kernfs", "ptyfs", "mqueuefs"}) {
        EXPECT_TRUE(is_kernel_file_system_name(kernel)) << kernel;
    }
    for (const char* stored : {"apfs", "hfs", "ufs", "zfs", "ffs", "msdosfs", "exfat", "nfs",
                               "smbfs", "tmpfs", "", "proc", "devfs2", "procfs "}) {
        EXPECT_FALSE(is_kernel_file_system_name(stored)) << stored;
    }
}
