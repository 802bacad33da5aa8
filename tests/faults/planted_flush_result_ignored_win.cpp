// A planted fault, for the sweep's check of itself: FlushFileBuffers is
// called, but its result is ignored, as if the tool's flush did not look at
// it. The sweep must catch the "Ok." said after a flush that failed.
#include "tests/faults/planted_fault_win.h"

namespace {
decltype(&::FlushFileBuffers) flush_as_set;

BOOL WINAPI flush_ignoring_result(HANDLE file)
{
    (void)flush_as_set(file);
    return TRUE;
}
}  // namespace

void plant_fault(WindowsCalls& calls)
{
    flush_as_set = calls.FlushFileBuffers;
    calls.FlushFileBuffers = flush_ignoring_result;
}
