// The names macOS and the BSDs give their kernel pseudo file systems (the
// f_fstypename of fstatfs or fstatvfs). Pure, so that systems the project
// cannot run are still tested here.
#pragma once

// True for the name of a file system the kernel makes up: process and
// device information, descriptors, terminals, message queues.
bool is_kernel_file_system_name(const char* name);
