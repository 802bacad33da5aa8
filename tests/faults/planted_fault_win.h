// A fault planted in a test copy of VolumeSalvager.exe for the sweep's check
// of itself, or none: set in the call table after the sweep's wrappers.
#pragma once

#include "trailer/windows_calls_win.h"

void plant_fault(WindowsCalls& calls);
