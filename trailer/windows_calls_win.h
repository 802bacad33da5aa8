// Every Windows function the tool calls, reached through one table per
// process. The tool's Windows files call `windows_calls().Name(...)`, never
// the function itself, so that a test build can put a function of its own
// in an entry (one that fails the call, or records it) and watch the tool
// cope with every failure Windows can give. The table sits below both the
// volume file and the console, which is why it lives here.
#pragma once

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

// Each entry has the type of the function it is named after.
struct WindowsCalls {
    decltype(&::CloseHandle) CloseHandle;
    decltype(&::CreateFileW) CreateFileW;
    decltype(&::CreateMutexW) CreateMutexW;
    decltype(&::EnterCriticalSection) EnterCriticalSection;
    decltype(&::FlushConsoleInputBuffer) FlushConsoleInputBuffer;
    decltype(&::FlushFileBuffers) FlushFileBuffers;
    decltype(&::GetAsyncKeyState) GetAsyncKeyState;
    decltype(&::GetClassNameA) GetClassNameA;
    decltype(&::GetConsoleCursorInfo) GetConsoleCursorInfo;
    decltype(&::GetConsoleMode) GetConsoleMode;
    decltype(&::GetConsoleProcessList) GetConsoleProcessList;
    decltype(&::GetConsoleWindow) GetConsoleWindow;
    decltype(&::GetCurrentConsoleFont) GetCurrentConsoleFont;
    decltype(&::GetCurrentProcessId) GetCurrentProcessId;
    decltype(&::GetFileInformationByHandle) GetFileInformationByHandle;
    decltype(&::GetFileSizeEx) GetFileSizeEx;
    decltype(&::GetFileType) GetFileType;
    decltype(&::GetFullPathNameW) GetFullPathNameW;
    decltype(&::GetLastError) GetLastError;
    decltype(&::GetNumberOfConsoleInputEvents) GetNumberOfConsoleInputEvents;
    decltype(&::GetStdHandle) GetStdHandle;
    decltype(&::GetTickCount64) GetTickCount64;
    decltype(&::InitializeCriticalSection) InitializeCriticalSection;
    decltype(&::IsWindowVisible) IsWindowVisible;
    decltype(&::LeaveCriticalSection) LeaveCriticalSection;
    decltype(&::ReadConsoleInputW) ReadConsoleInputW;
    decltype(&::ReadFile) ReadFile;
    decltype(&::ReleaseMutex) ReleaseMutex;
    decltype(&::SetConsoleCtrlHandler) SetConsoleCtrlHandler;
    decltype(&::SetConsoleCursorInfo) SetConsoleCursorInfo;
    decltype(&::SetConsoleMode) SetConsoleMode;
    decltype(&::SetFilePointer) SetFilePointer;
    decltype(&::SetLastError) SetLastError;
    decltype(&::Sleep) Sleep;
    decltype(&::WaitForSingleObject) WaitForSingleObject;
    decltype(&::WriteConsoleA) WriteConsoleA;
    decltype(&::WriteConsoleW) WriteConsoleW;
    decltype(&::WriteFile) WriteFile;
};

// The process's table, filled with the real functions on first use. The
// first use is on the main thread, before any other thread (the Ctrl
// handler's) can exist; a test build's own entries go in before the run.
WindowsCalls& windows_calls();
