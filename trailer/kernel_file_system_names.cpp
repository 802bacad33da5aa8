/*
 * Tells whether a file system type name is one of a fixed list of pseudo file system names,
 * matching only the whole name exactly.
 */
#include "trailer/kernel_file_system_names.h"

#include <algorithm>
#include <cstring>
#include <iterator>

namespace {
// Matched case-sensitively and in full: "procfs" matches, while "proc" or "procfs2" does not.
constexpr const char* KERNEL_FILE_SYSTEMS[] = {"procfs",  "linprocfs", "linsysfs", "devfs",
                                               "fdescfs", "kernfs",    "ptyfs",    "mqueuefs"};
}  // namespace

bool is_kernel_file_system_name(const char* name)
{
    // `name` must be a non-null, NUL-terminated string, because strcmp reads it directly.
    return std::any_of(std::begin(KERNEL_FILE_SYSTEMS), std::end(KERNEL_FILE_SYSTEMS),
                       [name](const char* kernel) { return std::strcmp(name, kernel) == 0; });
}
