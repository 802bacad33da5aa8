// The sweep's own copy of the tool: nothing planted.
#include "tests/faults/planted_fault_win.h"

void plant_fault(WindowsCalls& /*calls*/) {}
