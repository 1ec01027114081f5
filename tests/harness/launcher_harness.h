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

// Waits until the log of `folder` holds `count` starts, at most `timeoutMs`.
std::vector<StubStart> WaitForStubStarts(const GameFolder& folder, size_t count, DWORD timeoutMs);

}  // namespace harness
