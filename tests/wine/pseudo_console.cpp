// Hosts console programs in a pseudo console, as Windows Terminal, VS
// Code's terminal and ssh sessions host them, and types into it what a test
// asks for as VT input. The same binary runs under Wine and on Windows.
//
//   pseudo_console.exe [--size COLUMNSxROWS] [--timeout SECONDS]
//                      [--transcript FILE] STEP...
//
// --transcript keeps the console's output, as it came, in FILE.
//
// Steps, in order:
//   start=COMMAND LINE   starts a program in the pseudo console; programs
//                        are numbered from 1 in the order they start
//   wait=TEXT            waits until TEXT shows on the screen
//   wait:N=TEXT          waits until TEXT shows N times on the screen
//   keys=TEXT            writes TEXT as input in one write, as a key or a
//                        paste arrives; \r \n \e \\ and \xNN stand for bytes
//   resize=COLUMNSxROWS  resizes the pseudo console
//   kill=N               ends program N and every program it started
//   end=N                waits until program N ends
// Then it waits for every program to end, and prints the screen between
// "--- screen ---" and "--- end ---" and one "exit[N]=STATUS" line per
// program. It exits with 0 when every step was done, 1 when a wait ran out
// of time (the screen is printed, and the programs ended), 77 when the
// host cannot resize a pseudo console (Wine), and 2 on a bad step.
//
// A program is started through this binary again, as
// `pseudo_console.exe inside COMMAND LINE`, which opens the console's own
// input and output and starts the command with them as its standard
// handles: under Wine a program started straight into a pseudo console
// gets its parent's standard handles instead.
// Pseudo consoles came with Windows 10 1809, later than the tool's own
// floor: the harness alone asks for them.
#ifndef NTDDI_VERSION
#define NTDDI_VERSION 0x0A000006
#endif
#ifndef _WIN32_WINNT
#define _WIN32_WINNT 0x0A00
#endif
#include <cstdio>
#include <cstring>
#include <cwchar>

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include "tests/vt_screen.h"

namespace {
constexpr int MAX_PROGRAMS = 8;
constexpr DWORD POLL_MS = 20;
constexpr ULONGLONG ENDED_GRACE_MS = 3000;
constexpr std::size_t SCREEN_TEXT_SIZE = VT_MAX_ROWS * (VT_MAX_COLUMNS * 4 + 1) + 1;

struct Program {
    HANDLE process = nullptr;
    HANDLE job = nullptr;  // the program and whatever it starts
    bool ended = false;
    DWORD status = 0;
};

// The pseudo console, the screen it draws, and the programs in it. The
// reader thread feeds the screen under `lock`.
struct Host {
    HPCON console = nullptr;
    HANDLE input = nullptr;   // written: what is typed
    HANDLE output = nullptr;  // read: what the console draws
    HANDLE reader = nullptr;
    CRITICAL_SECTION lock;
    VtScreen screen;
    Program programs[MAX_PROGRAMS];
    int program_count = 0;
    ULONGLONG deadline = 0;
    bool host_ended = false;  // the console's output ended before it was closed
    bool closing = false;
    std::FILE* transcript = nullptr;  // --transcript: the console's output as it came
};
Host host;
char screen_text[SCREEN_TEXT_SIZE];
wchar_t command_line[32768];

DWORD WINAPI read_output(LPVOID /*unused*/)
{
    char bytes[4096];
    DWORD count = 0;
    while (ReadFile(host.output, bytes, sizeof bytes, &count, nullptr) != FALSE && count > 0) {
        EnterCriticalSection(&host.lock);
        vt_feed(host.screen, bytes, count);
        LeaveCriticalSection(&host.lock);
        if (host.transcript != nullptr) {
            (void)std::fwrite(bytes, 1, count, host.transcript);
        }
    }
    EnterCriticalSection(&host.lock);
    host.host_ended = !host.closing;
    LeaveCriticalSection(&host.lock);
    return 0;
}

// The screen as text, in screen_text.
void copy_screen()
{
    EnterCriticalSection(&host.lock);
    if (!vt_text(host.screen, screen_text, sizeof screen_text)) {
        screen_text[0] = '\0';
    }
    LeaveCriticalSection(&host.lock);
}

int occurrences(const char* text, const char* wanted)
{
    int count = 0;
    const std::size_t length = std::strlen(wanted);
    for (const char* found = std::strstr(text, wanted); found != nullptr && length > 0;
         found = std::strstr(found + length, wanted)) {
        ++count;
    }
    return count;
}

// The screen's rows joined, so that a text wrapped at the right edge is
// found too: rows that fill the width are continued by the next one.
void join_wrapped_rows()
{
    EnterCriticalSection(&host.lock);
    const int columns = host.screen.columns;
    LeaveCriticalSection(&host.lock);
    char* write = screen_text;
    int row_letters = 0;
    for (const char* read = screen_text; *read != '\0'; ++read) {
        if (*read == '\n' && row_letters < columns) {
            *write++ = '\n';
        }
        if (*read == '\n') {
            row_letters = 0;
            continue;
        }
        if ((static_cast<unsigned char>(*read) & 0xc0U) != 0x80) {
            ++row_letters;
        }
        *write++ = *read;
    }
    *write = '\0';
}

void print_screen()
{
    copy_screen();
    (void)std::printf("--- screen ---\n%s--- end ---\n", screen_text);
}

bool out_of_time()
{
    return GetTickCount64() >= host.deadline;
}

bool host_has_ended()
{
    EnterCriticalSection(&host.lock);
    const bool ended = host.host_ended;
    LeaveCriticalSection(&host.lock);
    return ended;
}

bool every_program_ended()
{
    for (int i = 0; i < host.program_count; ++i) {
        if (WaitForSingleObject(host.programs[i].process, 0) != WAIT_OBJECT_0) {
            return false;
        }
    }
    return true;
}

// The text is looked for once more after the host ended, since what it
// drew last was read before its end was seen. Once every program has
// ended, what they wrote is drawn within moments: a text still missing
// after ENDED_GRACE_MS will not come.
bool wait_for_text(const char* text, int times)
{
    ULONGLONG all_ended_at = 0;
    for (;;) {
        if (all_ended_at == 0 && every_program_ended()) {
            all_ended_at = GetTickCount64();
        }
        const bool ended = host_has_ended();
        copy_screen();
        join_wrapped_rows();
        if (occurrences(screen_text, text) >= times) {
            return true;
        }
        if (ended) {
            (void)std::printf("console host ended: [%s] %d time(s) never shown\n", text, times);
            return false;
        }
        if (all_ended_at != 0 && GetTickCount64() - all_ended_at > ENDED_GRACE_MS) {
            (void)std::printf("every program ended: [%s] %d time(s) never shown\n", text, times);
            return false;
        }
        if (out_of_time()) {
            (void)std::printf("timed out waiting for [%s] %d time(s)\n", text, times);
            return false;
        }
        Sleep(POLL_MS);
    }
}

// The decimal number at the start of `text`, at most `most`; `end` is
// where it stops. False when there is none or it is too big.
bool read_number(const char* text, int most, int& value, const char*& end)
{
    value = 0;
    end = text;
    while (*end >= '0' && *end <= '9') {
        value = value * 10 + (*end - '0');
        if (value > most) {
            return false;
        }
        ++end;
    }
    return end != text;
}

// The whole of `text` as a number from 1 to `most`.
bool whole_number(const char* text, int most, int& value)
{
    const char* end = nullptr;
    return read_number(text, most, value, end) && *end == '\0' && value >= 1;
}

int hex_digit(char letter)
{
    if (letter >= '0' && letter <= '9') {
        return letter - '0';
    }
    if (letter >= 'a' && letter <= 'f') {
        return letter - 'a' + 10;
    }
    if (letter >= 'A' && letter <= 'F') {
        return letter - 'A' + 10;
    }
    return -1;
}

// \r \n \e \\ and \xNN in a step's text as the bytes they stand for.
bool decode_keys(const char* text, char* bytes, std::size_t& length)
{
    length = 0;
    for (const char* at = text; *at != '\0'; ++at) {
        if (*at != '\\') {
            bytes[length++] = *at;
            continue;
        }
        ++at;
        if (*at == 'r') {
            bytes[length++] = '\r';
        } else if (*at == 'n') {
            bytes[length++] = '\n';
        } else if (*at == 'e') {
            bytes[length++] = '\x1b';
        } else if (*at == '\\') {
            bytes[length++] = '\\';
        } else if (*at == 'x' && hex_digit(at[1]) >= 0 && hex_digit(at[2]) >= 0) {
            bytes[length++] = static_cast<char>(hex_digit(at[1]) * 16 + hex_digit(at[2]));
            at += 2;
        } else {
            return false;
        }
    }
    return true;
}

bool type_keys(const char* text)
{
    char bytes[1024];
    std::size_t length = 0;
    if (std::strlen(text) >= sizeof bytes || !decode_keys(text, bytes, length)) {
        (void)std::printf("bad keys: %s\n", text);
        return false;
    }
    DWORD written = 0;
    return WriteFile(host.input, bytes, static_cast<DWORD>(length), &written, nullptr) != FALSE &&
           written == length;
}

bool parse_size(const char* text, COORD& size)
{
    int columns = 0;
    int rows = 0;
    const char* end = nullptr;
    if (!read_number(text, VT_MAX_COLUMNS, columns, end) || *end != 'x' ||
        !whole_number(end + 1, VT_MAX_ROWS, rows) || columns < 1) {
        return false;
    }
    size.X = static_cast<SHORT>(columns);
    size.Y = static_cast<SHORT>(rows);
    return true;
}

// Starts `inside COMMAND` in the pseudo console, suspended until it is in
// a job of its own, which its children join.
bool start_program(const wchar_t* command)
{
    if (host.program_count == MAX_PROGRAMS) {
        (void)std::printf("more than %d programs\n", MAX_PROGRAMS);
        return false;
    }
    wchar_t self[MAX_PATH];
    if (GetModuleFileNameW(nullptr, self, MAX_PATH) == 0 ||
        std::swprintf(command_line, sizeof command_line / sizeof command_line[0],
                      L"\"%ls\" inside %ls", self, command) < 0) {
        return false;
    }
    SIZE_T attributes_size = 0;
    InitializeProcThreadAttributeList(nullptr, 1, 0, &attributes_size);
    static char attribute_bytes[256];
    if (attributes_size > sizeof attribute_bytes) {
        return false;
    }
    STARTUPINFOEXW startup = {};
    startup.StartupInfo.cb = sizeof startup;
    startup.lpAttributeList = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(attribute_bytes);
    if (InitializeProcThreadAttributeList(startup.lpAttributeList, 1, 0, &attributes_size) ==
            FALSE ||
        UpdateProcThreadAttribute(startup.lpAttributeList, 0, PROC_THREAD_ATTRIBUTE_PSEUDOCONSOLE,
                                  host.console, sizeof host.console, nullptr, nullptr) == FALSE) {
        (void)std::printf("no attribute list: error %lu\n", GetLastError());
        return false;
    }
    PROCESS_INFORMATION started = {};
    const BOOL created =
        CreateProcessW(nullptr, command_line, nullptr, nullptr, FALSE,
                       EXTENDED_STARTUPINFO_PRESENT | CREATE_SUSPENDED | CREATE_UNICODE_ENVIRONMENT,
                       nullptr, nullptr, &startup.StartupInfo, &started);
    DeleteProcThreadAttributeList(startup.lpAttributeList);
    if (created == FALSE) {
        (void)std::printf("cannot start %ls: error %lu\n", command, GetLastError());
        return false;
    }
    Program& program = host.programs[host.program_count++];
    program.process = started.hProcess;
    program.job = CreateJobObjectW(nullptr, nullptr);
    if (program.job == nullptr ||
        AssignProcessToJobObject(program.job, started.hProcess) == FALSE) {
        (void)std::printf("no job for %ls: error %lu\n", command, GetLastError());
    }
    ResumeThread(started.hThread);
    CloseHandle(started.hThread);
    return true;
}

Program* program_numbered(const char* text)
{
    int number = 0;
    if (!whole_number(text, host.program_count, number)) {
        (void)std::printf("no program %s\n", text);
        return nullptr;
    }
    return &host.programs[number - 1];
}

bool wait_for_end(Program& program)
{
    if (program.ended) {
        return true;
    }
    const ULONGLONG now = GetTickCount64();
    const DWORD left = now >= host.deadline ? 0 : static_cast<DWORD>(host.deadline - now);
    if (WaitForSingleObject(program.process, left) != WAIT_OBJECT_0) {
        return false;
    }
    GetExitCodeProcess(program.process, &program.status);
    program.ended = true;
    return true;
}

// What a step did: done, a wait that ran out of time, a resize the host
// lacks, or a step that cannot be done at all.
enum class Step { done, timed_out, no_resize, bad };

Step resize(const char* text)
{
    COORD size = {};
    if (!parse_size(text, size)) {
        return Step::bad;
    }
    const HRESULT resized = ResizePseudoConsole(host.console, size);
    if (resized == E_NOTIMPL) {
        (void)std::printf("this host cannot resize a pseudo console (ResizePseudoConsole: "
                          "not implemented)\n");
        return Step::no_resize;
    }
    if (FAILED(resized)) {
        (void)std::printf("ResizePseudoConsole failed: 0x%lx\n",
                          static_cast<unsigned long>(resized));
        return Step::bad;
    }
    EnterCriticalSection(&host.lock);
    vt_resize(host.screen, size.X, size.Y);
    LeaveCriticalSection(&host.lock);
    return Step::done;
}

Step run_step(const wchar_t* wide_step, const char* step)
{
    if (std::strncmp(step, "start=", 6) == 0) {
        return start_program(wide_step + 6) ? Step::done : Step::bad;
    }
    if (std::strncmp(step, "wait=", 5) == 0) {
        return wait_for_text(step + 5, 1) ? Step::done : Step::timed_out;
    }
    if (std::strncmp(step, "wait:", 5) == 0) {
        int times = 0;
        const char* text = nullptr;
        if (!read_number(step + 5, 1000, times, text) || *text != '=' || times < 1) {
            return Step::bad;
        }
        return wait_for_text(text + 1, times) ? Step::done : Step::timed_out;
    }
    if (std::strncmp(step, "keys=", 5) == 0) {
        return type_keys(step + 5) ? Step::done : Step::bad;
    }
    if (std::strncmp(step, "resize=", 7) == 0) {
        return resize(step + 7);
    }
    if (std::strncmp(step, "kill=", 5) == 0) {
        Program* program = program_numbered(step + 5);
        if (program == nullptr || TerminateJobObject(program->job, 137) == FALSE) {
            return Step::bad;
        }
        return wait_for_end(*program) ? Step::done : Step::timed_out;
    }
    if (std::strncmp(step, "end=", 4) == 0) {
        Program* program = program_numbered(step + 4);
        if (program == nullptr) {
            return Step::bad;
        }
        if (wait_for_end(*program)) {
            return Step::done;
        }
        (void)std::printf("timed out waiting for program %s to end\n", step + 4);
        return Step::timed_out;
    }
    (void)std::printf("unknown step: %s\n", step);
    return Step::bad;
}

// Inside the pseudo console: the command, with the console's own input
// and output as its standard handles; exits with its status.
int run_inside(const wchar_t* command)
{
    SECURITY_ATTRIBUTES inherited = {sizeof inherited, nullptr, TRUE};
    const HANDLE input =
        CreateFileW(L"CONIN$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                    &inherited, OPEN_EXISTING, 0, nullptr);
    const HANDLE output =
        CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                    &inherited, OPEN_EXISTING, 0, nullptr);
    if (input == INVALID_HANDLE_VALUE || output == INVALID_HANDLE_VALUE) {
        return 120;
    }
    STARTUPINFOW startup = {};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = input;
    startup.hStdOutput = output;
    startup.hStdError = output;
    (void)std::wcsncpy(command_line, command, sizeof command_line / sizeof command_line[0] - 1);
    PROCESS_INFORMATION started = {};
    if (CreateProcessW(nullptr, command_line, nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup,
                       &started) == FALSE) {
        return 121;
    }
    CloseHandle(started.hThread);
    WaitForSingleObject(started.hProcess, INFINITE);
    DWORD status = 0;
    GetExitCodeProcess(started.hProcess, &status);
    return static_cast<int>(status);
}

// The command line after its first two words (this program and `inside`),
// as typed, so that quotes reach the command as given.
const wchar_t* after_two_words(const wchar_t* line)
{
    for (int words = 0; words < 2; ++words) {
        bool quoted = false;
        while (*line != L'\0' && (quoted || (*line != L' ' && *line != L'\t'))) {
            quoted = *line == L'"' ? !quoted : quoted;
            ++line;
        }
        while (*line == L' ' || *line == L'\t') {
            ++line;
        }
    }
    return line;
}

// One try: the pipes and the console on them.
HRESULT create_pseudo_console(COORD size)
{
    HANDLE input_read = nullptr;
    HANDLE output_write = nullptr;
    if (CreatePipe(&input_read, &host.input, nullptr, 0) == FALSE) {
        return HRESULT_FROM_WIN32(GetLastError());
    }
    if (CreatePipe(&host.output, &output_write, nullptr, 0) == FALSE) {
        const HRESULT failed = HRESULT_FROM_WIN32(GetLastError());
        CloseHandle(input_read);
        CloseHandle(host.input);
        return failed;
    }
    const HRESULT created = CreatePseudoConsole(size, input_read, output_write, 0, &host.console);
    // The console holds its own ends now.
    CloseHandle(input_read);
    CloseHandle(output_write);
    if (FAILED(created)) {
        CloseHandle(host.input);
        CloseHandle(host.output);
    }
    return created;
}

// Wine's CreatePseudoConsole now and then fails with ERROR_INVALID_FUNCTION
// when the machine is busy, before anything has run: it is tried again.
bool open_pseudo_console(COORD size)
{
    constexpr int TRIES = 3;
    HRESULT created = E_FAIL;
    for (int attempt = 1; attempt <= TRIES; ++attempt) {
        created = create_pseudo_console(size);
        if (SUCCEEDED(created)) {
            break;
        }
        (void)std::printf("CreatePseudoConsole failed: 0x%lx (try %d of %d)\n",
                          static_cast<unsigned long>(created), attempt, TRIES);
    }
    if (FAILED(created)) {
        return false;
    }
    InitializeCriticalSection(&host.lock);
    vt_start(host.screen, size.X, size.Y);
    host.reader = CreateThread(nullptr, 0, read_output, nullptr, 0, nullptr);
    return host.reader != nullptr;
}

// Every program ended, the console closed, the screen and statuses shown.
void close_pseudo_console(bool kill)
{
    for (int i = 0; i < host.program_count; ++i) {
        Program& program = host.programs[i];
        if (!program.ended && WaitForSingleObject(program.process, 0) == WAIT_OBJECT_0) {
            GetExitCodeProcess(program.process, &program.status);
            program.ended = true;
        }
        if (!program.ended && (kill || !wait_for_end(program))) {
            TerminateJobObject(program.job, 137);
            WaitForSingleObject(program.process, 5000);
            (void)std::printf("program %d still running: ended\n", i + 1);
        }
    }
    // Closing the console ends its output once all it drew has been read.
    if (host_has_ended()) {
        (void)std::printf("console host ended before the pseudo console was closed\n");
    }
    EnterCriticalSection(&host.lock);
    host.closing = true;
    LeaveCriticalSection(&host.lock);
    ClosePseudoConsole(host.console);
    WaitForSingleObject(host.reader, 5000);
    if (host.transcript != nullptr) {
        (void)std::fclose(host.transcript);
    }
    print_screen();
    for (int i = 0; i < host.program_count; ++i) {
        const Program& program = host.programs[i];
        if (program.ended) {
            (void)std::printf("exit[%d]=%lu\n", i + 1, program.status);
        }
    }
}

int usage()
{
    (void)std::fputs("usage: pseudo_console.exe [--size COLUMNSxROWS] [--timeout SECONDS] "
                     "start=COMMAND|wait=TEXT|wait:N=TEXT|keys=TEXT|resize=CxR|kill=N|end=N...\n",
                     stderr);
    return 2;
}
}  // namespace

int wmain(int argc, wchar_t** argv)
{
    if (argc >= 2 && std::wcscmp(argv[1], L"inside") == 0) {
        return run_inside(after_two_words(GetCommandLineW()));
    }
    (void)std::setvbuf(stdout, nullptr, _IONBF, 0);
    COORD size = {120, 40};
    int timeout_seconds = 60;
    int first_step = 1;
    char step[4096];
    for (; first_step + 1 < argc && argv[first_step][0] == L'-'; first_step += 2) {
        if (WideCharToMultiByte(CP_UTF8, 0, argv[first_step + 1], -1, step, sizeof step, nullptr,
                                nullptr) == 0) {
            return usage();
        }
        if (std::wcscmp(argv[first_step], L"--size") == 0 && parse_size(step, size)) {
            continue;
        }
        if (std::wcscmp(argv[first_step], L"--transcript") == 0) {
            host.transcript = _wfopen(argv[first_step + 1], L"wb");
            continue;
        }
        if (std::wcscmp(argv[first_step], L"--timeout") == 0 &&
            whole_number(step, 3600, timeout_seconds)) {
            continue;
        }
        return usage();
    }
    if (first_step >= argc) {
        return usage();
    }
    if (!open_pseudo_console(size)) {
        (void)std::printf("no pseudo console: error %lu\n", GetLastError());
        return 1;
    }
    host.deadline = GetTickCount64() + static_cast<ULONGLONG>(timeout_seconds) * 1000;
    Step result = Step::done;
    for (int i = first_step; i < argc && result == Step::done; ++i) {
        if (WideCharToMultiByte(CP_UTF8, 0, argv[i], -1, step, sizeof step, nullptr, nullptr) ==
            0) {
            return usage();
        }
        (void)std::printf("step: %s\n", step);
        result = run_step(argv[i], step);
    }
    close_pseudo_console(result != Step::done);
    switch (result) {
    case Step::done:
        return 0;
    case Step::timed_out:
        return 1;
    case Step::no_resize:
        return 77;
    case Step::bad:
        break;
    }
    return 2;
}
