// Drives the real SKVLauncher.exe: a fresh game folder with stub builds and a settings
// file written byte for byte, the launcher started with CreateProcessW, every wait
// bounded, and the stubs' log read back.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

namespace harness {

// Wide path of a file that the build made (a Unix path turned into Wine's Z: form).
std::wstring BuildOutputPath(const char* unixPath);
std::wstring LauncherProgramPath();
std::wstring StubProgramPath();

bool CopyFileTo(const std::wstring& from, const std::wstring& to);
bool WriteFileBytes(const std::wstring& path, const std::string& bytes);
std::string ReadFileBytes(const std::wstring& path);

// One start recorded by the stub program.
struct StubStart {
    std::wstring Program;         // full path of the stub's own file
    std::wstring CommandLine;     // the whole command line it received
    std::wstring CurrentFolder;   // its current directory
    DWORD ProcessId = 0;
    std::wstring FileName() const;  // the program's file name without its folder
};

// A temporary game folder holding a copy of the launcher. Removed when it goes.
class GameFolder {
public:
    // The folder's name begins with `nameHint` (which may hold blanks).
    explicit GameFolder(const std::wstring& nameHint = L"skv-game");
    ~GameFolder();
    GameFolder(const GameFolder&) = delete;
    GameFolder& operator=(const GameFolder&) = delete;

    const std::wstring& Path() const { return path_; }
    std::wstring File(const std::wstring& name) const { return path_ + L"\\" + name; }
    std::wstring LauncherPath() const { return File(L"SKVLauncher.exe"); }
    std::wstring LogPath() const { return File(L"stub-starts.log"); }

    // Puts stub copies named SkarnveilDX9.exe and SkarnveilDX10.exe into the folder.
    void AddStubBuilds();
    // Replaces the folder's SKVLauncher.exe by a copy of `program` (a test build of it).
    void UseLauncherProgram(const std::wstring& program);
    void AddStubBuild(const std::wstring& fileName);
    void WriteSettings(const std::string& bytes);

    std::vector<StubStart> StubStarts() const;

private:
    std::wstring path_;
};

struct RunResult {
    bool Ended = false;      // false: the launcher did not end in time and was killed
    DWORD ExitCode = 0;
};

// Environment for the started launcher: the stubs log into `folder`'s log and stay
// alive `stubLifetimeMs`.
void PrepareStubEnvironment(const GameFolder& folder, DWORD stubLifetimeMs = 3000);

// Starts the launcher of `folder` with the whole command line `commandLine` (program
// name included), in `currentFolder` (the game folder when empty). Returns the process
// handle, or null.
HANDLE StartLauncher(const GameFolder& folder, const std::wstring& commandLine,
                     const std::wstring& currentFolder = L"");

// Waits at most `timeoutMs` for the process; kills it when it does not end in time.
RunResult WaitForEnd(HANDLE process, DWORD timeoutMs);

// Starts the launcher with `arguments` after its quoted name and waits for its end.
RunResult RunLauncher(const GameFolder& folder, const std::wstring& arguments,
                      DWORD timeoutMs = 60000, const std::wstring& currentFolder = L"");

// Quoted program name and the arguments, as a shell would form the command line.
std::wstring CommandLineFor(const GameFolder& folder, const std::wstring& arguments);

bool ProcessIsRunning(DWORD processId);

// Long enough for a started program to have written its log line.
const DWORD NothingStartedWaitMs = 3000;

// True when no start reaches the log of `folder` within NothingStartedWaitMs.
bool NothingStarted(const GameFolder& folder);

// Waits until the log of `folder` holds `count` starts, at most `timeoutMs`.
std::vector<StubStart> WaitForStubStarts(const GameFolder& folder, size_t count, DWORD timeoutMs);

// --- Windows of another process ---

// A visible top-level window of process `processId` whose class is `className` (and whose
// caption is `caption`, unless null) and which has a child with id `controlId` (unless
// 0), polled for at most `timeoutMs`; null when none turns up. Polling for the control
// matters: a dialog's window exists before its controls do.
HWND WaitForWindow(DWORD processId, const wchar_t* className, const wchar_t* caption, int controlId,
                   DWORD timeoutMs);

// The launcher's choice window: class "SKVLAUNCHER", with its close button 1002.
HWND WaitForLauncherWindow(HANDLE launcher, DWORD timeoutMs = 30000);

// A message box of the process with that caption (class "#32770", text control 0xFFFF).
HWND WaitForMessageBox(DWORD processId, const wchar_t* caption, DWORD timeoutMs);
std::wstring MessageBoxText(HWND box);

std::wstring WindowText(HWND window);
std::wstring ClassNameOf(HWND window);

// A control's rectangle in its parent's client coordinates.
RECT ChildRect(HWND parent, int controlId);

// SendMessageW that gives up after `timeoutMs` instead of waiting on a hung program.
bool SendWithTimeout(HWND window, UINT message, WPARAM wParam, LPARAM lParam, DWORD timeoutMs,
                     LRESULT* result = nullptr);

// Clicks a control of `window` (BM_CLICK); false when it does not answer in time.
bool ClickControl(HWND window, int controlId, DWORD timeoutMs = 20000);

}  // namespace harness
