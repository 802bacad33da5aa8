// The log a test copy of VolumeSalvager.exe keeps of its Windows calls
// (windows_fault_injection.cpp), read back by the sweep's checks. One line
// per call, after it returns:
//   NAME HANDLE ASKED RESULT MOVED PATH
// HANDLE what it worked on (for CreateFileW: the access asked for), in hex;
// ASKED the bytes asked for (or the call's size, mode or timeout);
// RESULT what it returned, in hex; MOVED the bytes moved (or the mode
// read); PATH the name opened, or "-". A call failed on purpose is
// announced by a line before it:
//   ! NAME OCCURRENCE short|error CODE
#pragma once

#define WINDOWS_CALL_LOG_LINE "%s %llx %llu %llx %llu %s"
#define WINDOWS_INJECTED_LINE "! %s %lu %s %lu"
