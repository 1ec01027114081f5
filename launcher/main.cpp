// The launcher's entry: single instance, settings, switches, silent start, choice window.
#include <windows.h>

#include "settings.h"
#include "startup.h"

namespace {
const wchar_t SingleInstanceMutexName[] = L"SKVLAUNCHER";
}

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, LPWSTR commandLine, int showCommand) {
    (void)instance;
    (void)showCommand;
    HANDLE guard = CreateMutexW(nullptr, FALSE, SingleInstanceMutexName);
    if (GetLastError() == ERROR_ALREADY_EXISTS) {
        CloseHandle(guard);
        return 0;
    }

    ReadLauncherSettings();
    KeepCommandLine(commandLine);

    switch (ChooseLaunchCourse(LauncherSettings.SILENT, LauncherSettings.DEFAULT)) {
    case CourseDirectX9Build:
        StartGameBuild(DirectX9BuildFileName);
        return 0;
    case CourseDirectX10Build:
        StartGameBuild(DirectX10BuildFileName);
        return 0;
    case CourseNothing:
        return 0;
    case CourseChoiceWindow:
        break;
    }

    // The choice window comes here.
    if (guard) CloseHandle(guard);
    return 0;
}
