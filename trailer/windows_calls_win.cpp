/*
 * Keeps one table of Windows function pointers for the whole process and fills it with the real
 * system functions the first time windows_calls is called. The table and its flag are plain
 * globals, so nothing is filled before that first call. After it, every caller gets a reference to
 * the same table, and an entry written through that reference is what all later calls use.
 */
#include "trailer/windows_calls_win.h"

namespace {
// Zero until first use: filled then rather than by a constructor, so that
// an entry a test build sets while the program starts is never overwritten
// by a constructor that happens to run after it.
WindowsCalls calls;
// Set only after the table is filled, so later calls return the table as it stands, keeping any
// entry replaced since.
bool filled = false;

// Assigns every entry of WindowsCalls from the global function of the same name. An entry added to
// the struct must be added here too, or it stays null.
WindowsCalls real_calls()
{
    WindowsCalls real = {};
    real.CloseHandle = &::CloseHandle;
    real.CreateFileW = &::CreateFileW;
    real.CreateMutexW = &::CreateMutexW;
    real.EnterCriticalSection = &::EnterCriticalSection;
    real.FlushConsoleInputBuffer = &::FlushConsoleInputBuffer;
    real.FlushFileBuffers = &::FlushFileBuffers;
    real.GetAsyncKeyState = &::GetAsyncKeyState;
    real.GetClassNameA = &::GetClassNameA;
    real.GetConsoleCursorInfo = &::GetConsoleCursorInfo;
    real.GetConsoleMode = &::GetConsoleMode;
    real.GetConsoleProcessList = &::GetConsoleProcessList;
    real.GetConsoleWindow = &::GetConsoleWindow;
    real.GetCurrentConsoleFont = &::GetCurrentConsoleFont;
    real.GetCurrentProcessId = &::GetCurrentProcessId;
    real.GetFileInformationByHandle = &::GetFileInformationByHandle;
    real.GetFileSizeEx = &::GetFileSizeEx;
    real.GetFileType = &::GetFileType;
    real.GetFullPathNameW = &::GetFullPathNameW;
    real.GetLastError = &::GetLastError;
    real.GetNumberOfConsoleInputEvents = &::GetNumberOfConsoleInputEvents;
    real.GetStdHandle = &::GetStdHandle;
    real.GetTickCount64 = &::GetTickCount64;
    real.InitializeCriticalSection = &::InitializeCriticalSection;
    real.IsWindowVisible = &::IsWindowVisible;
    real.LeaveCriticalSection = &::LeaveCriticalSection;
    real.ReadConsoleInputW = &::ReadConsoleInputW;
    real.ReadFile = &::ReadFile;
    real.ReleaseMutex = &::ReleaseMutex;
    real.SetConsoleCtrlHandler = &::SetConsoleCtrlHandler;
    real.SetConsoleCursorInfo = &::SetConsoleCursorInfo;
    real.SetConsoleMode = &::SetConsoleMode;
    real.SetFilePointer = &::SetFilePointer;
    real.SetLastError = &::SetLastError;
    real.Sleep = &::Sleep;
    real.WaitForSingleObject = &::WaitForSingleObject;
    real.WriteConsoleA = &::WriteConsoleA;
    real.WriteConsoleW = &::WriteConsoleW;
    real.WriteFile = &::WriteFile;
    return real;
}
}  // namespace

WindowsCalls& windows_calls()
{
    if (!filled) {
        calls = real_calls();
        filled = true;
    }
    return calls;
}
