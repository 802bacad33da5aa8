// Runs a program on this process's console, for the Windows fault sweep:
//   run_on_console.exe SECONDS [--output FILE] PROGRAM [ARGUMENTS...]
// Prints the console's input mode before ("mode before=0xN"), starts
// PROGRAM on the same console with the same standard handles, waits at
// most SECONDS for it, then prints "exit=N" (or "hung" when it was still
// running; it is then ended), the input mode after ("mode after=0xN") and
// "end of run". The console outlives the program, so the mode it was given
// back in can be read. With --output, the program's standard output is
// FILE, made anew (a file Windows can identify, as cmd.exe's "> FILE"
// gives).
#include <cstdio>
#include <cwchar>

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

namespace {
wchar_t command_line[32768];

void print_mode(const char* when)
{
    const HANDLE input =
        CreateFileW(L"CONIN$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                    nullptr, OPEN_EXISTING, 0, nullptr);
    DWORD mode = 0;
    if (input == INVALID_HANDLE_VALUE || GetConsoleMode(input, &mode) == FALSE) {
        (void)std::printf("mode %s unknown\n", when);
    } else {
        (void)std::printf("mode %s=0x%lx\n", when, mode);
    }
    if (input != INVALID_HANDLE_VALUE) {
        CloseHandle(input);
    }
    (void)std::fflush(stdout);
}
}  // namespace

int wmain(int argc, wchar_t** argv)
{
    int program = 2;
    HANDLE output = INVALID_HANDLE_VALUE;
    if (argc > 3 && std::wcscmp(argv[2], L"--output") == 0) {
        SECURITY_ATTRIBUTES inherited = {sizeof inherited, nullptr, TRUE};
        output = CreateFileW(argv[3], GENERIC_WRITE, FILE_SHARE_READ, &inherited, CREATE_ALWAYS,
                             FILE_ATTRIBUTE_NORMAL, nullptr);
        program = 4;
    }
    if (argc <= program) {
        (void)std::fputs(
            "usage: run_on_console.exe SECONDS [--output FILE] PROGRAM [ARGUMENTS...]\n", stderr);
        return 2;
    }
    const DWORD seconds = static_cast<DWORD>(std::wcstoul(argv[1], nullptr, 10));
    for (int i = program; i < argc; ++i) {
        const bool quoted = *argv[i] == L'\0' || std::wcschr(argv[i], L' ') != nullptr;
        std::wcscat(command_line, quoted ? L"\"" : L"");
        std::wcscat(command_line, argv[i]);
        std::wcscat(command_line, quoted ? L"\" " : L" ");
    }
    print_mode("before");
    STARTUPINFOW startup = {};
    startup.cb = sizeof startup;
    if (output != INVALID_HANDLE_VALUE) {
        startup.dwFlags = STARTF_USESTDHANDLES;
        startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
        startup.hStdOutput = output;
        startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
    }
    PROCESS_INFORMATION process = {};
    if (CreateProcessW(nullptr, command_line, nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup,
                       &process) == FALSE) {
        (void)std::printf("not started: error %lu\nend of run\n", GetLastError());
        return 97;
    }
    CloseHandle(process.hThread);
    if (output != INVALID_HANDLE_VALUE) {
        CloseHandle(output);
    }
    if (WaitForSingleObject(process.hProcess, seconds * 1000) != WAIT_OBJECT_0) {
        (void)std::printf("\nhung\n");
        TerminateProcess(process.hProcess, 99);
        WaitForSingleObject(process.hProcess, INFINITE);
    } else {
        DWORD code = 0;
        GetExitCodeProcess(process.hProcess, &code);
        (void)std::printf("\nexit=%lu\n", code);
    }
    CloseHandle(process.hProcess);
    print_mode("after");
    (void)std::puts("end of run");
    return 0;
}
