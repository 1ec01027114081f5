#include "startup.h"

#include <stdlib.h>
#include <wchar.h>
#include <windows.h>
#include <shellapi.h>

wchar_t KeptCommandLine[KeptCommandLineCapacity];

const wchar_t SaveSwitch[] = L"SkarnvSave-tulmera";
const wchar_t MediaCenterSwitch[] = L"-mce";
const wchar_t DirectX9BuildFileName[] = L"SkarnveilDX9.exe";
const wchar_t DirectX10BuildFileName[] = L"SkarnveilDX10.exe";
const wchar_t MediaCenterShellPath[] = L"%SystemRoot%\\ehome\\ehshell.exe";

bool CommandLineHasSwitch(const wchar_t* commandLine) {
    if (!commandLine || !commandLine[0]) return false;
    if (wcsstr(commandLine, SaveSwitch)) return true;
    return wcsstr(commandLine, MediaCenterSwitch) != nullptr;
}

LaunchCourse ChooseLaunchCourse(int32_t silent, int32_t defaultBuild) {
    if (silent == 0) return CourseChoiceWindow;
    if (defaultBuild == 0) return CourseDirectX9Build;
    if (defaultBuild == 1) return CourseDirectX10Build;
    return CourseNothing;
}

void KeepCommandLine(const wchar_t* commandLine) {
    if (!CommandLineHasSwitch(commandLine)) return;
    // A plain wcscpy_s would end the program on a line that does not fit.
    wcsncpy_s(KeptCommandLine, KeptCommandLineCapacity, commandLine, _TRUNCATE);
}

namespace {

// Capacity of the path fields in UTF-16 units, terminator included.
const DWORD PathCapacity = 32768;

bool IsExistingFile(const wchar_t* path) {
    DWORD attributes = GetFileAttributesW(path);
    return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

// Opens `program` through the shell without waiting for it. A null `folder` leaves the
// program the launcher's current directory.
bool StartProgram(const wchar_t* program, const wchar_t* parameters, const wchar_t* folder) {
    SHELLEXECUTEINFOW start = {};
    start.cbSize = sizeof start;
    // NOASYNC: the launcher may end right after this returns. FLAG_NO_UI: a failure is
    // not the shell's to report.
    start.fMask = SEE_MASK_NOASYNC | SEE_MASK_FLAG_NO_UI;
    start.lpVerb = L"open";
    start.lpFile = program;
    start.lpParameters = parameters;
    start.lpDirectory = folder;
    start.nShow = SW_SHOWNORMAL;
    return ShellExecuteExW(&start) != FALSE;
}

}  // namespace

bool StartGameBuild(const wchar_t* buildFileName) {
    // The build is started by its full path in the launcher's own folder: never through
    // the search path or whatever the current directory happens to be.
    static wchar_t modulePath[PathCapacity];
    DWORD length = GetModuleFileNameW(nullptr, modulePath, PathCapacity);
    if (length == 0 || length >= PathCapacity) return false;

    static wchar_t drive[_MAX_DRIVE];
    static wchar_t folderInDrive[PathCapacity];
    if (_wsplitpath_s(modulePath, drive, _MAX_DRIVE, folderInDrive, PathCapacity,
                      nullptr, 0, nullptr, 0) != 0) {
        return false;
    }
    static wchar_t folder[PathCapacity];
    static wchar_t buildPath[PathCapacity];
    if (_snwprintf_s(folder, PathCapacity, _TRUNCATE, L"%s%s", drive, folderInDrive) < 0 ||
        _snwprintf_s(buildPath, PathCapacity, _TRUNCATE, L"%s%s", folder, buildFileName) < 0) {
        return false;
    }
    if (!IsExistingFile(buildPath)) return false;
    return StartProgram(buildPath, KeptCommandLine[0] ? KeptCommandLine : nullptr, folder);
}

bool ReturnToMediaCenter() {
    static wchar_t shellPath[PathCapacity];
    DWORD length = ExpandEnvironmentStringsW(MediaCenterShellPath, shellPath, PathCapacity);
    if (length == 0 || length > PathCapacity) return false;
    // Not every system has the media centre: then there is nothing to return to.
    if (!IsExistingFile(shellPath)) return false;
    return StartProgram(shellPath, nullptr, nullptr);
}
