// The launcher's entry: single instance, settings, switches, silent start, choice window.
#include <windows.h>

#include "settings.h"
#include "startup.h"
#include "texts.h"
#include "window.h"

namespace {

const wchar_t SingleInstanceMutexName[] = L"SKVLAUNCHER";

// Exit code when the choice window could not be created (no class under the template's
// class name, or no template): the one path that does not end with 0.
const int NoWindowExitCode = 1;
// Exit code when the message loop cannot fetch a message (the window is left behind).
const int MessageLoopFailureExitCode = 2;

// Shut-down of the window path: the texts first, then the picture, then the guard.
void ReleaseWindowObjects(LauncherTexts* texts, PictureHolder* picture, HANDLE guard) {
    delete texts;
    ReleaseBackgroundPicture(picture->Bitmap);
    delete picture;
    LauncherPicture = nullptr;
    if (guard) CloseHandle(guard);
}

}  // namespace

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, LPWSTR commandLine, int showCommand) {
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

    LauncherTexts* texts = new LauncherTexts;
    PictureHolder* picture = new PictureHolder;
    picture->Bitmap = nullptr;
    // The window's creation loads the picture into the holder: it must exist before.
    LauncherPicture = picture;
    LoadStringW(instance, IDS_WINDOW_CLASS_NAME, LauncherClassName, LauncherClassNameCapacity);
    RegisterLauncherClass(instance);
    HWND window = CreateDialogParamW(instance, MAKEINTRESOURCEW(IDD_CHOICE_WINDOW), nullptr,
                                     nullptr, 0);
    if (!window) {
        // Nothing would ever post the quit message: the loop must not start.
        ReleaseWindowObjects(texts, picture, guard);
        return NoWindowExitCode;
    }
    texts->ApplyLauncherTexts(window, LauncherSettings.LANGUAGE);
    ShowWindow(window, showCommand);
    UpdateWindow(window);

    MSG message = {};
    BOOL fetched;
    while ((fetched = GetMessageW(&message, nullptr, 0, 0)) != 0) {
        // -1: nothing was fetched, and the next call would fail the same way.
        if (fetched == -1) {
            message.wParam = MessageLoopFailureExitCode;
            break;
        }
        if (!IsDialogMessageW(window, &message)) {
            TranslateMessage(&message);
            DispatchMessageW(&message);
        }
    }

    ReleaseWindowObjects(texts, picture, guard);
    return static_cast<int>(message.wParam);
}
