// Starts a console program the way schedulers, build runners and GUI front
// ends do, for the Wine tests:
//   launcher.exe no_window PROGRAM [ARGUMENTS...]   CREATE_NO_WINDOW
//   launcher.exe hidden PROGRAM [ARGUMENTS...]      a new console, its window hidden
//   launcher.exe inactive_buffer PROGRAM [ARGUMENTS...]
//       the launcher's console, with standard output on a screen buffer of
//       its own that is not shown, as a full-screen console program hands
//       one to the programs it starts
// The program's standard output and error are otherwise the launcher's. Prints
// "exit=N" when it ends, or "hung" when it is still running after 20
// seconds (then ended), and exits with its status (99 when it hung).
//   launcher.exe console_mode
//       prints the console's input mode as "input mode=0xN" and starts
//       nothing, to see what mode a program left the console in
#include <cstdio>
#include <cwchar>

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

namespace {
wchar_t command_line[32768];

// Appends `argument`, in quotes when it holds a space or is empty, as the
// C runtime splits it again; bare otherwise, as cmd.exe /c wants its words.
void append_quoted(const wchar_t* argument)
{
    const bool quoted = *argument == L'\0' || std::wcschr(argument, L' ') != nullptr;
    std::wcscat(command_line, quoted ? L"\"" : L"");
    std::wcscat(command_line, argument);
    std::wcscat(command_line, quoted ? L"\" " : L" ");
}
}  // namespace

int wmain(int argc, wchar_t** argv)
{
    if (argc == 2 && std::wcscmp(argv[1], L"console_mode") == 0) {
        const HANDLE input =
            CreateFileW(L"CONIN$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                        nullptr, OPEN_EXISTING, 0, nullptr);
        DWORD mode = 0;
        if (input == INVALID_HANDLE_VALUE || GetConsoleMode(input, &mode) == FALSE) {
            (void)std::printf("input mode unknown: error %lu\n", GetLastError());
            return 98;
        }
        (void)std::printf("input mode=0x%lx\n", mode);
        return 0;
    }
    if (argc < 3) {
        (void)std::fputs(
            "usage: launcher.exe no_window|hidden|inactive_buffer PROGRAM [ARGUMENTS...]\n"
            "       launcher.exe console_mode\n",
            stderr);
        return 2;
    }
    for (int i = 2; i < argc; ++i) {
        append_quoted(argv[i]);
    }
    STARTUPINFOW startup = {};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    startup.hStdOutput = GetStdHandle(STD_OUTPUT_HANDLE);
    startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
    DWORD flags = 0;
    if (std::wcscmp(argv[1], L"no_window") == 0) {
        flags = CREATE_NO_WINDOW;
    } else if (std::wcscmp(argv[1], L"inactive_buffer") == 0) {
        SECURITY_ATTRIBUTES inherited = {sizeof inherited, nullptr, TRUE};
        startup.hStdOutput = CreateConsoleScreenBuffer(
            GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherited,
            CONSOLE_TEXTMODE_BUFFER, nullptr);
        if (startup.hStdOutput == INVALID_HANDLE_VALUE) {
            (void)std::printf("no screen buffer: error %lu\n", GetLastError());
            return 98;
        }
    } else {
        flags = CREATE_NEW_CONSOLE;
        startup.dwFlags |= STARTF_USESHOWWINDOW;
        startup.wShowWindow = SW_HIDE;
    }
    PROCESS_INFORMATION process = {};
    if (CreateProcessW(nullptr, command_line, nullptr, nullptr, TRUE, flags, nullptr, nullptr,
                       &startup, &process) == FALSE) {
        (void)std::printf("cannot start: error %lu\n", GetLastError());
        return 98;
    }
    if (WaitForSingleObject(process.hProcess, 20000) != WAIT_OBJECT_0) {
        TerminateProcess(process.hProcess, 99);
        (void)std::printf("hung\n");
        return 99;
    }
    DWORD status = 0;
    GetExitCodeProcess(process.hProcess, &status);
    (void)std::printf("exit=%lu\n", status);
    return static_cast<int>(status);
}
