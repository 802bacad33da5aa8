// Linked into a test copy of VolumeSalvager.exe: every entry of the
// Windows call table that can fail goes through a wrapper here, which logs
// the call and, once, fails it as Windows does. Set by the environment:
//   VS_FAULT_LOG=FILE        every call, one line each (windows_call_log.h)
//   VS_FAULT=NAME N FAULT    the Nth call of NAME fails: FAULT is the error
//                            code it fails with, or "short" for a read or
//                            write that moves half of what was asked
// Without VS_FAULT, the run only lists its calls.
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "tests/faults/planted_fault_win.h"
#include "tests/faults/windows_call_log.h"
#include "trailer/windows_calls_win.h"

namespace {
// Taken in Install before any wrapper is set, so every wrapper reaches the original function
// through it and never itself. write_log also writes through it, so the log's own writes are
// neither counted nor logged.
WindowsCalls real;  // the entries as they were before the wrappers
// Stays INVALID_HANDLE_VALUE unless VS_FAULT_LOG names a file that opened; until then write_log
// writes nothing.
HANDLE log_file = INVALID_HANDLE_VALUE;

// The one planned failure read from VS_FAULT. While occurrence is 0, no call is failed.
struct Fault {
    // Compared with strcmp against the names the wrappers pass, so it must match exactly, case
    // included. read_fault cuts it to 63 characters.
    char name[64] = "";
    unsigned long occurrence = 0;
    // Set when the FAULT word begins with "short". The call is then made with half its count
    // instead of failing, and error stays 0.
    bool short_move = false;
    DWORD error = 0;
};
Fault fault;

// Calls made so far, by name, for the occurrence count.
struct Count {
    // Holds the pointer, not a copy; every caller passes a string literal, which lives for the
    // whole run.
    const char* name;
    unsigned long calls;
};
// Room for 64 distinct names, searched linearly.
Count counts[64];
int names_counted = 0;

// Increments and returns the running count for the name, so the first call of a name gets 1 and
// the third gets 3.
unsigned long count_call(const char* name)
{
    for (int i = 0; i < names_counted; ++i) {
        if (std::strcmp(counts[i].name, name) == 0) {
            return ++counts[i].calls;
        }
    }
    // Once the table is full, a new name gets 0. act_on never fails occurrence 0, so such a name
    // is never failed.
    if (names_counted == 64) {
        return 0;
    }
    counts[names_counted] = {name, 1};
    ++names_counted;
    return 1;
}

void write_log(const char* line)
{
    // Without a log, only the counting and the injection take place.
    if (log_file == INVALID_HANDLE_VALUE) {
        return;
    }
    // The tool may read the error its call left (SetFilePointer's) after
    // this: the log's own write keeps it.
    const DWORD error = real.GetLastError();
    // WriteFile is given a count to fill because no OVERLAPPED is passed. Its result is ignored,
    // so a failed log write never changes what the wrapped call returns.
    DWORD written = 0;
    (void)real.WriteFile(log_file, line, static_cast<DWORD>(std::strlen(line)), &written, nullptr);
    real.SetLastError(error);
}

// One line per call, after it: what it worked on, what it was asked to
// move, what it returned and moved; the path for an open.
void log_call(const char* name, unsigned long long handle, unsigned long long asked,
              unsigned long long result, unsigned long long moved, const wchar_t* path = nullptr)
{
    // The path text is capped at 399 characters plus its terminator, so it fits the 700-byte line
    // with the other fields.
    char text[600];
    std::size_t used = 0;
    if (path != nullptr) {
        // The volumes' names are ASCII; anything else shows as '?'.
        for (; path[used] != L'\0' && used + 1 < 400; ++used) {
            // Spaces and control characters also become '?', which keeps the path one field for
            // parse_windows_call's whitespace-split reads. For example, "C:\a b\vol" is logged as
            // "C:\a?b\vol".
            text[used] =
                path[used] < 0x80 && path[used] > L' ' ? static_cast<char>(path[used]) : '?';
        }
    }
    // used stays 0 for a missing or empty path, and the line then shows "-" in the path field.
    text[used] = '\0';
    char line[700];
    (void)std::snprintf(line, sizeof line, WINDOWS_CALL_LOG_LINE "\n", name, handle, asked, result,
                        moved, used == 0 ? "-" : text);
    // Logged after the wrapped call, so its result and the count it moved are known.
    write_log(line);
}

// A handle or window as the log shows it.
unsigned long long id(const void* handle)
{
    // Turns handles and windows into plain numbers for the log's handle field.
    return reinterpret_cast<std::uintptr_t>(handle);
}

// call passes through. fail skips the real entry and returns its failure value. move_short calls
// it with half the count.
enum class Act { call, fail, move_short };

// What to do with this call of `name`; a failure sets the error it leaves.
Act act_on(const char* name)
{
    // Counted before the fault test, so N means the Nth call of that name since start, whether or
    // not a fault is planned.
    const unsigned long occurrence = count_call(name);
    // Example: "ReadFile 3 short" leaves the first two ReadFile calls alone and halves the third
    // only. Later calls pass through again because the count has moved past 3.
    if (fault.occurrence == 0 || occurrence != fault.occurrence ||
        std::strcmp(fault.name, name) != 0) {
        return Act::call;
    }
    char line[160];
    (void)std::snprintf(line, sizeof line, WINDOWS_INJECTED_LINE "\n", name, occurrence,
                        fault.short_move ? "short" : "error",
                        static_cast<unsigned long>(fault.error));
    // This line lands in the log before the affected call's own line.
    write_log(line);
    if (fault.short_move) {
        return Act::move_short;
    }
    // Set through the real entry before the wrapper returns its failure value, so the tool's next
    // GetLastError reads this code. A short move sets nothing and keeps whatever the real call
    // leaves.
    real.SetLastError(fault.error);
    return Act::fail;
}

// ---- The wrappers, one per entry that can fail ------------------------------

BOOL WINAPI wrap_CloseHandle(HANDLE handle)
{
    // Every wrapper follows this pattern: ask act_on, then either return the value Windows gives
    // on failure or call the real entry, then log. On a planned failure the handle is left open.
    const BOOL done = act_on("CloseHandle") == Act::fail ? FALSE : real.CloseHandle(handle);
    log_call("CloseHandle", id(handle), 0, static_cast<unsigned long long>(done), 0);
    return done;
}

HANDLE WINAPI wrap_CreateFileW(LPCWSTR path, DWORD access, DWORD share,
                               LPSECURITY_ATTRIBUTES security, DWORD disposition, DWORD flags,
                               HANDLE model)
{
    const HANDLE file =
        act_on("CreateFileW") == Act::fail
            ? INVALID_HANDLE_VALUE
            : real.CreateFileW(path, access, share, security, disposition, flags, model);
    // No handle exists yet, so the handle field carries the access mask instead;
    // windows_calls_on_volume reads write access from it.
    log_call("CreateFileW", access, 0, reinterpret_cast<std::uintptr_t>(file), 0, path);
    return file;
}

HANDLE WINAPI wrap_CreateMutexW(LPSECURITY_ATTRIBUTES security, BOOL owned, LPCWSTR name)
{
    const HANDLE mutex =
        act_on("CreateMutexW") == Act::fail ? nullptr : real.CreateMutexW(security, owned, name);
    log_call("CreateMutexW", 0, 0, reinterpret_cast<std::uintptr_t>(mutex), 0);
    return mutex;
}

BOOL WINAPI wrap_FlushConsoleInputBuffer(HANDLE input)
{
    const BOOL done = act_on("FlushConsoleInputBuffer") == Act::fail
                          ? FALSE
                          : real.FlushConsoleInputBuffer(input);
    log_call("FlushConsoleInputBuffer", id(input), 0, static_cast<unsigned long long>(done), 0);
    return done;
}

BOOL WINAPI wrap_FlushFileBuffers(HANDLE file)
{
    const BOOL done = act_on("FlushFileBuffers") == Act::fail ? FALSE : real.FlushFileBuffers(file);
    log_call("FlushFileBuffers", id(file), 0, static_cast<unsigned long long>(done), 0);
    return done;
}

int WINAPI wrap_GetClassNameA(HWND window, LPSTR name, int size)
{
    const int length =
        act_on("GetClassNameA") == Act::fail ? 0 : real.GetClassNameA(window, name, size);
    log_call("GetClassNameA", id(window), 0, static_cast<unsigned long long>(length), 0);
    return length;
}

BOOL WINAPI wrap_GetConsoleCursorInfo(HANDLE output, PCONSOLE_CURSOR_INFO cursor)
{
    const BOOL done = act_on("GetConsoleCursorInfo") == Act::fail
                          ? FALSE
                          : real.GetConsoleCursorInfo(output, cursor);
    log_call("GetConsoleCursorInfo", id(output), 0, static_cast<unsigned long long>(done), 0);
    return done;
}

BOOL WINAPI wrap_GetConsoleMode(HANDLE console, LPDWORD mode)
{
    const BOOL done =
        act_on("GetConsoleMode") == Act::fail ? FALSE : real.GetConsoleMode(console, mode);
    // The mode read goes in the moved field, and only on success, since it is not filled
    // otherwise.
    log_call("GetConsoleMode", id(console), 0, static_cast<unsigned long long>(done),
             done != FALSE ? *mode : 0);
    return done;
}

DWORD WINAPI wrap_GetConsoleProcessList(LPDWORD processes, DWORD size)
{
    const DWORD count = act_on("GetConsoleProcessList") == Act::fail
                            ? 0
                            : real.GetConsoleProcessList(processes, size);
    // The buffer size goes in the asked field and the process count is the result.
    log_call("GetConsoleProcessList", 0, size, count, 0);
    return count;
}

HWND WINAPI wrap_GetConsoleWindow()
{
    const HWND window = act_on("GetConsoleWindow") == Act::fail ? nullptr : real.GetConsoleWindow();
    log_call("GetConsoleWindow", 0, 0, reinterpret_cast<std::uintptr_t>(window), 0);
    return window;
}

BOOL WINAPI wrap_GetCurrentConsoleFont(HANDLE output, BOOL maximum, PCONSOLE_FONT_INFO font)
{
    const BOOL done = act_on("GetCurrentConsoleFont") == Act::fail
                          ? FALSE
                          : real.GetCurrentConsoleFont(output, maximum, font);
    log_call("GetCurrentConsoleFont", id(output), 0, static_cast<unsigned long long>(done), 0);
    return done;
}

BOOL WINAPI wrap_GetFileInformationByHandle(HANDLE file, LPBY_HANDLE_FILE_INFORMATION info)
{
    const BOOL done = act_on("GetFileInformationByHandle") == Act::fail
                          ? FALSE
                          : real.GetFileInformationByHandle(file, info);
    log_call("GetFileInformationByHandle", id(file), 0, static_cast<unsigned long long>(done), 0);
    return done;
}

BOOL WINAPI wrap_GetFileSizeEx(HANDLE file, PLARGE_INTEGER size)
{
    const BOOL done = act_on("GetFileSizeEx") == Act::fail ? FALSE : real.GetFileSizeEx(file, size);
    log_call("GetFileSizeEx", id(file), 0, static_cast<unsigned long long>(done), 0);
    return done;
}

DWORD WINAPI wrap_GetFileType(HANDLE file)
{
    // Failure returns FILE_TYPE_UNKNOWN; the error set by act_on is what tells it from a truly
    // unknown type.
    const DWORD type =
        act_on("GetFileType") == Act::fail ? FILE_TYPE_UNKNOWN : real.GetFileType(file);
    log_call("GetFileType", id(file), 0, type, 0);
    return type;
}

DWORD WINAPI wrap_GetFullPathNameW(LPCWSTR path, DWORD size, LPWSTR full, LPWSTR* file_part)
{
    const DWORD length = act_on("GetFullPathNameW") == Act::fail
                             ? 0
                             : real.GetFullPathNameW(path, size, full, file_part);
    // Logs the path as given rather than the full one, with the buffer size as asked and the
    // length as the result.
    log_call("GetFullPathNameW", 0, size, length, 0, path);
    return length;
}

BOOL WINAPI wrap_GetNumberOfConsoleInputEvents(HANDLE input, LPDWORD count)
{
    const BOOL done = act_on("GetNumberOfConsoleInputEvents") == Act::fail
                          ? FALSE
                          : real.GetNumberOfConsoleInputEvents(input, count);
    log_call("GetNumberOfConsoleInputEvents", id(input), 0, static_cast<unsigned long long>(done),
             done != FALSE ? *count : 0);
    return done;
}

HANDLE WINAPI wrap_GetStdHandle(DWORD which)
{
    const HANDLE handle =
        act_on("GetStdHandle") == Act::fail ? INVALID_HANDLE_VALUE : real.GetStdHandle(which);
    // The standard-handle selector goes in the asked field.
    log_call("GetStdHandle", 0, which, reinterpret_cast<std::uintptr_t>(handle), 0);
    return handle;
}

BOOL WINAPI wrap_IsWindowVisible(HWND window)
{
    const BOOL visible =
        act_on("IsWindowVisible") == Act::fail ? FALSE : real.IsWindowVisible(window);
    log_call("IsWindowVisible", id(window), 0, static_cast<unsigned long long>(visible), 0);
    return visible;
}

BOOL WINAPI wrap_ReadConsoleInputW(HANDLE input, PINPUT_RECORD records, DWORD size, LPDWORD count)
{
    const BOOL done = act_on("ReadConsoleInputW") == Act::fail
                          ? FALSE
                          : real.ReadConsoleInputW(input, records, size, count);
    log_call("ReadConsoleInputW", id(input), size, static_cast<unsigned long long>(done),
             done != FALSE ? *count : 0);
    return done;
}

BOOL WINAPI wrap_ReadFile(HANDLE file, LPVOID buffer, DWORD size, LPDWORD moved,
                          LPOVERLAPPED overlapped)
{
    // For a short move the real read is asked for size / 2, so 2048 becomes 1024, while the log
    // still shows 2048 asked. The shortfall appears as moved below asked.
    const Act act = act_on("ReadFile");
    BOOL done = FALSE;
    if (act != Act::fail) {
        done = real.ReadFile(file, buffer, act == Act::move_short ? size / 2 : size, moved,
                             overlapped);
    }
    // moved is read only on success and when non-null; on a skipped call it was never written.
    log_call("ReadFile", id(file), size, static_cast<unsigned long long>(done),
             done != FALSE && moved != nullptr ? *moved : 0);
    return done;
}

BOOL WINAPI wrap_ReleaseMutex(HANDLE mutex)
{
    const BOOL done = act_on("ReleaseMutex") == Act::fail ? FALSE : real.ReleaseMutex(mutex);
    log_call("ReleaseMutex", id(mutex), 0, static_cast<unsigned long long>(done), 0);
    return done;
}

BOOL WINAPI wrap_SetConsoleCtrlHandler(PHANDLER_ROUTINE handler, BOOL add)
{
    const BOOL done = act_on("SetConsoleCtrlHandler") == Act::fail
                          ? FALSE
                          : real.SetConsoleCtrlHandler(handler, add);
    // add goes in the asked field.
    log_call("SetConsoleCtrlHandler", 0, static_cast<unsigned long long>(add),
             static_cast<unsigned long long>(done), 0);
    return done;
}

BOOL WINAPI wrap_SetConsoleCursorInfo(HANDLE output, const CONSOLE_CURSOR_INFO* cursor)
{
    const BOOL done = act_on("SetConsoleCursorInfo") == Act::fail
                          ? FALSE
                          : real.SetConsoleCursorInfo(output, cursor);
    log_call("SetConsoleCursorInfo", id(output), 0, static_cast<unsigned long long>(done), 0);
    return done;
}

BOOL WINAPI wrap_SetConsoleMode(HANDLE console, DWORD mode)
{
    const BOOL done =
        act_on("SetConsoleMode") == Act::fail ? FALSE : real.SetConsoleMode(console, mode);
    // The mode being set goes in the asked field.
    log_call("SetConsoleMode", id(console), mode, static_cast<unsigned long long>(done), 0);
    return done;
}

DWORD WINAPI wrap_SetFilePointer(HANDLE file, LONG low, PLONG high, DWORD method)
{
    // Handled apart from the pattern because success returns a position. A planned failure returns
    // INVALID_SET_FILE_POINTER, with the error from act_on.
    if (act_on("SetFilePointer") == Act::fail) {
        log_call("SetFilePointer", id(file), 0, INVALID_SET_FILE_POINTER, 0);
        return INVALID_SET_FILE_POINTER;
    }
    // A real failure returns the same value, and the error it leaves survives the logging because
    // write_log restores it.
    const DWORD position = real.SetFilePointer(file, low, high, method);
    log_call("SetFilePointer", id(file), 0, position, 0);
    return position;
}

DWORD WINAPI wrap_WaitForSingleObject(HANDLE object, DWORD timeout_ms)
{
    // WAIT_FAILED is the failure value, and the timeout goes in the asked field.
    const DWORD waited = act_on("WaitForSingleObject") == Act::fail
                             ? WAIT_FAILED
                             : real.WaitForSingleObject(object, timeout_ms);
    log_call("WaitForSingleObject", id(object), timeout_ms, waited, 0);
    return waited;
}

BOOL WINAPI wrap_WriteConsoleA(HANDLE output, const VOID* text, DWORD length, LPDWORD written,
                               LPVOID reserved)
{
    const Act act = act_on("WriteConsoleA");
    BOOL done = FALSE;
    if (act != Act::fail) {
        // The length is halved for a short move, as for ReadFile.
        done = real.WriteConsoleA(output, text, act == Act::move_short ? length / 2 : length,
                                  written, reserved);
    }
    log_call("WriteConsoleA", id(output), length, static_cast<unsigned long long>(done),
             done != FALSE && written != nullptr ? *written : 0);
    return done;
}

BOOL WINAPI wrap_WriteConsoleW(HANDLE output, const VOID* text, DWORD length, LPDWORD written,
                               LPVOID reserved)
{
    const Act act = act_on("WriteConsoleW");
    BOOL done = FALSE;
    if (act != Act::fail) {
        // length counts characters here and is halved the same way.
        done = real.WriteConsoleW(output, text, act == Act::move_short ? length / 2 : length,
                                  written, reserved);
    }
    log_call("WriteConsoleW", id(output), length, static_cast<unsigned long long>(done),
             done != FALSE && written != nullptr ? *written : 0);
    return done;
}

BOOL WINAPI wrap_WriteFile(HANDLE file, LPCVOID buffer, DWORD size, LPDWORD moved,
                           LPOVERLAPPED overlapped)
{
    const Act act = act_on("WriteFile");
    BOOL done = FALSE;
    if (act != Act::fail) {
        // Same halving as ReadFile, so the real WriteFile moves at most size / 2; the log keeps
        // the full size as asked.
        done = real.WriteFile(file, buffer, act == Act::move_short ? size / 2 : size, moved,
                              overlapped);
    }
    log_call("WriteFile", id(file), size, static_cast<unsigned long long>(done),
             done != FALSE && moved != nullptr ? *moved : 0);
    return done;
}

// A number at `text`, moving past it and the spaces after it.
unsigned long number_at(const char*& text)
{
    // Reads decimal digits only. At "3 short" it returns 3 and leaves text at "short"; at "short"
    // it returns 0 without moving.
    unsigned long value = 0;
    for (; *text >= '0' && *text <= '9'; ++text) {
        value = value * 10 + static_cast<unsigned long>(*text - '0');
    }
    while (*text == ' ') {
        ++text;
    }
    return value;
}

// Reads VS_FAULT: "NAME N FAULT".
void read_fault()
{
    char text[128] = "";
    const DWORD length = GetEnvironmentVariableA("VS_FAULT", text, sizeof text);
    // GetEnvironmentVariableA returns 0 when the variable is unset and the needed size when it
    // does not fit. Either way fault stays empty and no call is failed.
    if (length == 0 || length >= sizeof text) {
        return;
    }
    const char* at = text;
    std::size_t used = 0;
    // The name is the text up to the first space.
    for (; *at != '\0' && *at != ' ' && used + 1 < sizeof fault.name; ++at) {
        fault.name[used++] = *at;
    }
    fault.name[used] = '\0';
    while (*at == ' ') {
        ++at;
    }
    // A missing or non-numeric N gives occurrence 0, which plans no fault.
    fault.occurrence = number_at(at);
    // After "short", number_at finds no digits and error stays 0; otherwise the error code is read
    // as a number. Example: "CreateFileW 1 5" fails the first CreateFileW with error 5.
    fault.short_move = std::strncmp(at, "short", 5) == 0;
    fault.error = static_cast<DWORD>(number_at(at));
}

// Runs while the program starts, before wmain: the table is filled with the
// real functions first (windows_calls() does that on first use), so no
// entry set here is overwritten later.
struct Install {
    Install()
    {
        // Taken by reference, so the assignments below change the very table the tool calls
        // through.
        WindowsCalls& calls = windows_calls();
        // Keeps the unwrapped entries before any of them is replaced.
        real = calls;
        char log_path[MAX_PATH] = "";
        const DWORD length = GetEnvironmentVariableA("VS_FAULT_LOG", log_path, sizeof log_path);
        if (length > 0 && length < sizeof log_path) {
            // Opened with plain CreateFileA, not through the table, so the log's own open is
            // neither counted nor listed. OPEN_ALWAYS with append access adds to an existing log.
            log_file = CreateFileA(log_path, FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                   nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
        }
        read_fault();
        // Each wrapper reads its original from real, so the order of these assignments does not
        // matter.
        calls.CloseHandle = wrap_CloseHandle;
        calls.CreateFileW = wrap_CreateFileW;
        calls.CreateMutexW = wrap_CreateMutexW;
        calls.FlushConsoleInputBuffer = wrap_FlushConsoleInputBuffer;
        calls.FlushFileBuffers = wrap_FlushFileBuffers;
        calls.GetClassNameA = wrap_GetClassNameA;
        calls.GetConsoleCursorInfo = wrap_GetConsoleCursorInfo;
        calls.GetConsoleMode = wrap_GetConsoleMode;
        calls.GetConsoleProcessList = wrap_GetConsoleProcessList;
        calls.GetConsoleWindow = wrap_GetConsoleWindow;
        calls.GetCurrentConsoleFont = wrap_GetCurrentConsoleFont;
        calls.GetFileInformationByHandle = wrap_GetFileInformationByHandle;
        calls.GetFileSizeEx = wrap_GetFileSizeEx;
        calls.GetFileType = wrap_GetFileType;
        calls.GetFullPathNameW = wrap_GetFullPathNameW;
        calls.GetNumberOfConsoleInputEvents = wrap_GetNumberOfConsoleInputEvents;
        calls.GetStdHandle = wrap_GetStdHandle;
        calls.IsWindowVisible = wrap_IsWindowVisible;
        calls.ReadConsoleInputW = wrap_ReadConsoleInputW;
        calls.ReadFile = wrap_ReadFile;
        calls.ReleaseMutex = wrap_ReleaseMutex;
        calls.SetConsoleCtrlHandler = wrap_SetConsoleCtrlHandler;
        calls.SetConsoleCursorInfo = wrap_SetConsoleCursorInfo;
        calls.SetConsoleMode = wrap_SetConsoleMode;
        calls.SetFilePointer = wrap_SetFilePointer;
        calls.WaitForSingleObject = wrap_WaitForSingleObject;
        calls.WriteConsoleA = wrap_WriteConsoleA;
        calls.WriteConsoleW = wrap_WriteConsoleW;
        calls.WriteFile = wrap_WriteFile;
        // Receives the table with every wrapper already in place.
        plant_fault(calls);
    }
};
// A namespace-scope object, so its constructor runs during static initialization.
const Install install;
}  // namespace
