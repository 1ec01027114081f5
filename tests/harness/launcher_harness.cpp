/*
 * Runs a launcher executable in a throwaway folder and observes it from outside, through its exit
 * code, its windows and the log of stub program starts. A GameFolder supplies the files and paths,
 * StartLauncher yields a process handle, and WaitForEnd consumes that handle. Stub starts travel
 * back as text lines in the log file, which StubStarts parses into records. PrepareStubEnvironment
 * has to run before the launcher starts for its settings to reach the child process. Conditions
 * with no event to wait on, such as log entries and windows, are polled every 50 ms until a
 * timeout.
 */
#include "launcher_harness.h"

#include "resource.h"

#include <stdio.h>

namespace harness {

namespace {

// The first conversion call only measures. Because the byte count is passed explicitly, the length
// includes no terminator and fits the string exactly. Empty input returns early because the API
// treats a zero byte count as an error.
std::wstring Widen(const std::string& utf8) {
    if (utf8.empty()) return std::wstring();
    int length = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), int(utf8.size()), nullptr, 0);
    std::wstring wide(length, L'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8.data(), int(utf8.size()), &wide[0], length);
    return wide;
}

// Keeps empty parts and returns at least one: "a||b" split at '|' gives "a", "" and "b", and a
// trailing separator adds an empty last part.
std::vector<std::wstring> Split(const std::wstring& text, wchar_t separator) {
    std::vector<std::wstring> parts;
    size_t start = 0;
    for (;;) {
        size_t end = text.find(separator, start);
        parts.push_back(text.substr(start, end == std::wstring::npos ? std::wstring::npos : end - start));
        if (end == std::wstring::npos) return parts;
        start = end + 1;
    }
}

void RemoveTree(const std::wstring& folder) {
    WIN32_FIND_DATAW entry;
    HANDLE search = FindFirstFileW((folder + L"\\*").c_str(), &entry);
    if (search != INVALID_HANDLE_VALUE) {
        do {
            std::wstring name = entry.cFileName;
            // Following these two entries would recurse without end. The continue still evaluates
            // the loop condition, so the search advances.
            if (name == L"." || name == L"..") continue;
            std::wstring path = folder + L"\\" + name;
            if (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
                RemoveTree(path);
            } else {
                // DeleteFileW refuses read-only files, so the attribute is cleared first.
                SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL);
                DeleteFileW(path.c_str());
            }
        } while (FindNextFileW(search, &entry));
        // The search handle must be closed before the folder is removed, since an open one keeps
        // the directory in use.
        FindClose(search);
    }
    RemoveDirectoryW(folder.c_str());
}

}  // namespace

// Relies on Wine's default mapping of drive Z: to the Unix root, so "/build/stub" becomes
// "Z:\build\stub".
std::wstring BuildOutputPath(const char* unixPath) {
    std::wstring path = L"Z:" + Widen(unixPath);
    for (wchar_t& c : path) {
        if (c == L'/') c = L'\\';
    }
    return path;
}

std::wstring LauncherProgramPath() { return BuildOutputPath(SKV_LAUNCHER_UNIX_PATH); }
std::wstring StubProgramPath() { return BuildOutputPath(SKV_STUB_UNIX_PATH); }

// FALSE allows overwriting, which lets UseLauncherProgram replace the launcher that the
// constructor already copied.
bool CopyFileTo(const std::wstring& from, const std::wstring& to) {
    return CopyFileW(from.c_str(), to.c_str(), FALSE) != FALSE;
}

bool WriteFileBytes(const std::wstring& path, const std::string& bytes) {
    FILE* file = _wfopen(path.c_str(), L"wb");
    if (!file) return false;
    bool written = fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    // fclose comes first so that the file is closed even after a short write; it also reports
    // errors from flushing buffered data.
    return fclose(file) == 0 && written;
}

// A file that can't be opened reads as empty, so StubStarts simply finds no entries while there is
// no log yet.
std::string ReadFileBytes(const std::wstring& path) {
    std::string bytes;
    FILE* file = _wfopen(path.c_str(), L"rb");
    if (!file) return bytes;
    char block[65536];
    size_t count;
    while ((count = fread(block, 1, sizeof block, file)) > 0) bytes.append(block, count);
    fclose(file);
    return bytes;
}

std::wstring StubStart::FileName() const {
    size_t slash = Program.find_last_of(L"\\/");
    return slash == std::wstring::npos ? Program : Program.substr(slash + 1);
}

GameFolder::GameFolder(const std::wstring& nameHint) {
    static LONG counter = 0;
    wchar_t temp[MAX_PATH + 1];
    GetTempPathW(MAX_PATH + 1, temp);
    for (;;) {
        wchar_t suffix[64];
        // The process id separates concurrent test processes and the counter separates folders
        // within one: process 1234 gets "-1234-1", then "-1234-2".
        swprintf(suffix, 64, L"-%lu-%ld", GetCurrentProcessId(), InterlockedIncrement(&counter));
        path_ = std::wstring(temp) + nameHint + suffix;
        if (CreateDirectoryW(path_.c_str(), nullptr)) break;
        // Only a name collision is worth another try with the next counter value; another error,
        // such as a missing parent folder, could repeat forever.
        if (GetLastError() != ERROR_ALREADY_EXISTS) break;
    }
    CopyFileTo(LauncherProgramPath(), LauncherPath());
}

GameFolder::~GameFolder() { RemoveTree(path_); }

void GameFolder::AddStubBuilds() {
    AddStubBuild(L"SkarnveilDX9.exe");
    AddStubBuild(L"SkarnveilDX10.exe");
}

void GameFolder::UseLauncherProgram(const std::wstring& program) { CopyFileTo(program, LauncherPath()); }

void GameFolder::AddStubBuild(const std::wstring& fileName) { CopyFileTo(StubProgramPath(), File(fileName)); }

void GameFolder::WriteSettings(const std::string& bytes) { WriteFileBytes(File(L"SKVLauncher.cfg"), bytes); }

std::vector<StubStart> GameFolder::StubStarts() const {
    std::vector<StubStart> starts;
    std::wstring log = Widen(ReadFileBytes(LogPath()));
    for (const std::wstring& line : Split(log, L'\n')) {
        if (line.empty()) continue;
        std::vector<std::wstring> fields = Split(line, L'|');
        // The fourth field, the process id, is read below, so shorter lines must be dropped here.
        if (fields.size() < 4) continue;
        StubStart start;
        start.Program = fields[0];
        start.CommandLine = fields[1];
        start.CurrentFolder = fields[2];
        start.ProcessId = wcstoul(fields[3].c_str(), nullptr, 10);
        starts.push_back(start);
    }
    return starts;
}

// Changes this process's own environment, which children inherit because StartLauncher passes no
// environment block. The values persist until the next call, so a test that switches to another
// folder must call this again.
void PrepareStubEnvironment(const GameFolder& folder, DWORD stubLifetimeMs) {
    SetEnvironmentVariableW(L"SKV_STUB_LOG", folder.LogPath().c_str());
    SetEnvironmentVariableW(L"SKV_STUB_LIFETIME_MS", std::to_wstring(stubLifetimeMs).c_str());
}

std::wstring CommandLineFor(const GameFolder& folder, const std::wstring& arguments) {
    std::wstring line = L"\"" + folder.LauncherPath() + L"\"";
    if (!arguments.empty()) line += L" " + arguments;
    return line;
}

HANDLE StartLauncher(const GameFolder& folder, const std::wstring& commandLine,
                     const std::wstring& currentFolder) {
    // CreateProcessW may write into the command line buffer, so it gets a mutable, null-terminated
    // copy.
    std::vector<wchar_t> line(commandLine.begin(), commandLine.end());
    line.push_back(0);
    STARTUPINFOW startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process = {};
    const std::wstring& folderToUse = currentFolder.empty() ? folder.Path() : currentFolder;
    if (!CreateProcessW(folder.LauncherPath().c_str(), line.data(), nullptr, nullptr, FALSE, 0,
                        nullptr, folderToUse.c_str(), &startup, &process)) {
        return nullptr;
    }
    // Only the process handle goes to the caller, who must close it or pass it to WaitForEnd.
    CloseHandle(process.hThread);
    return process.hProcess;
}

// Takes ownership of the handle. A null handle from a failed start gives a default result, so
// RunLauncher needs no check of its own.
RunResult WaitForEnd(HANDLE process, DWORD timeoutMs) {
    RunResult result;
    if (!process) return result;
    if (WaitForSingleObject(process, timeoutMs) == WAIT_OBJECT_0) {
        result.Ended = true;
        GetExitCodeProcess(process, &result.ExitCode);
    } else {
        TerminateProcess(process, 99);
        // TerminateProcess returns before the process is fully gone; waiting gives it time to
        // release its files before the folder is deleted.
        WaitForSingleObject(process, 10000);
    }
    CloseHandle(process);
    return result;
}

RunResult RunLauncher(const GameFolder& folder, const std::wstring& arguments, DWORD timeoutMs,
                      const std::wstring& currentFolder) {
    return WaitForEnd(StartLauncher(folder, CommandLineFor(folder, arguments), currentFolder), timeoutMs);
}

bool ProcessIsRunning(DWORD processId) {
    HANDLE process = OpenProcess(SYNCHRONIZE, FALSE, processId);
    if (!process) return false;
    // A process handle is signaled once the process exits, so a zero-length wait that times out
    // means it is still running.
    bool running = WaitForSingleObject(process, 0) == WAIT_TIMEOUT;
    CloseHandle(process);
    return running;
}

std::vector<StubStart> WaitForStubStarts(const GameFolder& folder, size_t count, DWORD timeoutMs) {
    DWORD start = GetTickCount();
    for (;;) {
        std::vector<StubStart> starts = folder.StubStarts();
        // The log is read before the clock is checked, so even a zero timeout gets one look.
        // Unsigned subtraction survives tick wraparound: from 0xFFFFFFF0 to 0x10 is 32 ms. On
        // timeout the result may hold fewer entries than requested.
        if (starts.size() >= count || GetTickCount() - start > timeoutMs) return starts;
        Sleep(50);
    }
}

namespace {

// A null Caption or a zero ControlId turns that test off.
struct WindowSearch {
    DWORD ProcessId;
    const wchar_t* ClassName;
    const wchar_t* Caption;
    int ControlId;
    HWND Found;
};

// Returning TRUE continues the enumeration; FALSE stops it at the first match.
BOOL CALLBACK MatchWindow(HWND window, LPARAM searchAddress) {
    WindowSearch& search = *reinterpret_cast<WindowSearch*>(searchAddress);
    DWORD processId = 0;
    GetWindowThreadProcessId(window, &processId);
    if (processId != search.ProcessId || !IsWindowVisible(window)) return TRUE;
    if (ClassNameOf(window) != search.ClassName) return TRUE;
    if (search.Caption && WindowText(window) != search.Caption) return TRUE;
    // A window can be visible before its children exist, so requiring a control avoids returning a
    // half-built window.
    if (search.ControlId && !GetDlgItem(window, search.ControlId)) return TRUE;
    search.Found = window;
    return FALSE;
}

}  // namespace

HWND WaitForWindow(DWORD processId, const wchar_t* className, const wchar_t* caption, int controlId,
                   DWORD timeoutMs) {
    DWORD start = GetTickCount();
    for (;;) {
        WindowSearch search = {processId, className, caption, controlId, nullptr};
        EnumWindows(MatchWindow, reinterpret_cast<LPARAM>(&search));
        if (search.Found || GetTickCount() - start > timeoutMs) return search.Found;
        Sleep(50);
    }
}

HWND WaitForLauncherWindow(HANDLE launcher, DWORD timeoutMs) {
    return WaitForWindow(GetProcessId(launcher), L"SKVLAUNCHER", nullptr, IDC_CLOSE_BUTTON, timeoutMs);
}

HWND WaitForMessageBox(DWORD processId, const wchar_t* caption, DWORD timeoutMs) {
    // #32770 is the system's dialog class, and 0xFFFF is the control whose text MessageBoxText
    // reads, so a box found here already has it.
    return WaitForWindow(processId, L"#32770", caption, 0xFFFF, timeoutMs);
}

std::wstring MessageBoxText(HWND box) { return WindowText(GetDlgItem(box, 0xFFFF)); }

std::wstring WindowText(HWND window) {
    wchar_t text[4096] = L"";
    GetWindowTextW(window, text, 4096);
    return text;
}

std::wstring ClassNameOf(HWND window) {
    wchar_t name[256] = L"";
    GetClassNameW(window, name, 256);
    return name;
}

RECT ChildRect(HWND parent, int controlId) {
    RECT rect = {};
    GetWindowRect(GetDlgItem(parent, controlId), &rect);
    // Converts screen coordinates to the parent's client coordinates, treating the RECT as two
    // points.
    MapWindowPoints(nullptr, parent, reinterpret_cast<POINT*>(&rect), 2);
    return rect;
}

// The return value tells whether the window answered in time; the answer itself goes to the
// optional result.
bool SendWithTimeout(HWND window, UINT message, WPARAM wParam, LPARAM lParam, DWORD timeoutMs,
                     LRESULT* result) {
    DWORD_PTR answer = 0;
    bool answered = SendMessageTimeoutW(window, message, wParam, lParam, SMTO_NORMAL, timeoutMs, &answer) != 0;
    if (result) *result = static_cast<LRESULT>(answer);
    return answered;
}

// False can also follow a click that did arrive, for example when its handler opens a modal box
// and doesn't return before the timeout.
bool ClickControl(HWND window, int controlId, DWORD timeoutMs) {
    HWND control = GetDlgItem(window, controlId);
    return control && SendWithTimeout(control, BM_CLICK, 0, 0, timeoutMs);
}

// A true result takes the whole waiting period, while a logged start ends the wait early with
// false.
bool NothingStarted(const GameFolder& folder) {
    return WaitForStubStarts(folder, 1, NothingStartedWaitMs).empty();
}

}  // namespace harness
