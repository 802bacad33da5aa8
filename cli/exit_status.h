// Hands the driver's result to the operating system. One implementation per
// platform: cli/posix/exit_status.cpp, cli/windows/exit_status.cpp.
#pragma once

int exit_status_for_system(int run_result);
