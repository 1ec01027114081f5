#include "window.h"

#include <stdlib.h>
#include <wchar.h>

#include "settings.h"
#include "startup.h"

PictureHolder* LauncherPicture = nullptr;
wchar_t LauncherClassName[LauncherClassNameCapacity];

namespace {

const wchar_t PictureErrorCaption[] = L"error message";

struct ButtonPlace {
    int ControlId;
    int X;
    int Y;
    int Width;
    int Height;
};

// Pixel places of the buttons, applied in this order on every paint: the last one
// placed ends up topmost among the window's children.
const ButtonPlace ButtonPlaces[] = {
    {IDC_CLOSE_BUTTON, 280, 170, 180, 40},
    {IDC_DIRECTX10_BUTTON, 280, 100, 180, 40},
    {IDC_DIRECTX9_BUTTON, 280, 30, 180, 40},
};

void PlaceButtons(HWND window) {
    for (const ButtonPlace& place : ButtonPlaces) {
        SetWindowPos(GetDlgItem(window, place.ControlId), nullptr, place.X, place.Y, place.Width,
                     place.Height, SWP_SHOWWINDOW);
    }
}

void CloseAfterBuildStart(HWND window, const wchar_t* buildFileName) {
    // Cleared first: a window closed by a build button never returns to the media centre,
    // whether or not the build started.
    LauncherSettings.ReturnOnClose = 0;
    StartGameBuild(buildFileName);
    PostMessageW(window, WM_CLOSE, 0, 0);
}

}  // namespace

// The system may hold no text for that language (or none at all): the language-neutral
// search comes next, and the bare code last, so the box never shows an empty text.
void FormatPictureErrorText(DWORD code, DWORD language, wchar_t (&text)[PictureErrorTextCapacity]) {
    text[0] = L'\0';
    if (FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM, nullptr, code, language, text,
                       PictureErrorTextCapacity, nullptr) != 0) {
        return;
    }
    if (language != 0 && FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM, nullptr, code, 0, text,
                                        PictureErrorTextCapacity, nullptr) != 0) {
        return;
    }
    _snwprintf_s(text, PictureErrorTextCapacity, _TRUNCATE, L"Error %lu", code);
}

int32_t LoadBackgroundPicture(HWND window) {
    PictureHolder* holder = LauncherPicture;
    HINSTANCE instance = reinterpret_cast<HINSTANCE>(static_cast<LONG_PTR>(GetWindowLongW(window, GWL_HINSTANCE)));
    holder->Bitmap = LoadBitmapW(instance, MAKEINTRESOURCEW(IDB_BACKGROUND_PICTURE));
    if (holder->Bitmap) return 1;

    // The code must be read before any other call can overwrite it.
    DWORD code = GetLastError();
    LANGID language = GetUserDefaultLangID();
    wchar_t text[PictureErrorTextCapacity];
    FormatPictureErrorText(code, language, text);
    MessageBoxW(nullptr, text, PictureErrorCaption, MB_OK);
    return -1;
}

void PaintBackground(HWND window) {
    PAINTSTRUCT paint;
    HDC target = BeginPaint(window, &paint);
    HBITMAP bitmap = LauncherPicture->Bitmap;
    if (target && bitmap) {
        HDC source = CreateCompatibleDC(target);
        if (source) {
            HGDIOBJ previous = SelectObject(source, bitmap);
            const RECT& area = paint.rcPaint;
            BitBlt(target, area.left, area.top, area.right - area.left, area.bottom - area.top, source,
                   area.left, area.top, SRCCOPY);
            SelectObject(source, previous);
            DeleteDC(source);
        }
    }
    // Always: the platform keeps sending WM_PAINT while any part stays invalid.
    EndPaint(window, &paint);
}

void FitWindowToPicture(HWND window, int32_t width, int32_t height) {
    RECT outer;
    RECT client;
    if (!GetWindowRect(window, &outer) || !GetClientRect(window, &client)) return;
    // Frame and caption keep their size; only the client area takes the picture's.
    int32_t frameWidth = (outer.right - outer.left) - (client.right - client.left);
    int32_t frameHeight = (outer.bottom - outer.top) - (client.bottom - client.top);
    SetWindowPos(window, nullptr, 0, 0, width + frameWidth, height + frameHeight,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

WindowPlace CenteredPlace(const RECT& desktop, const RECT& window) {
    WindowPlace place;
    place.Width = window.right - window.left;
    place.Height = window.bottom - window.top;
    place.X = (desktop.right - place.Width) / 2;
    place.Y = (desktop.bottom - place.Height) / 2;
    return place;
}

void CenterWindowOnDesktop(HWND window, HWND desktop) {
    RECT desktopRect = {};
    RECT windowRect = {};
    GetWindowRect(desktop, &desktopRect);
    GetWindowRect(window, &windowRect);
    WindowPlace place = CenteredPlace(desktopRect, windowRect);
    SetWindowPos(window, nullptr, place.X, place.Y, place.Width, place.Height, SWP_SHOWWINDOW);
}

LRESULT CALLBACK LauncherWndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_CREATE: {
        LoadBackgroundPicture(window);
        BITMAP picture;
        // No picture: the window keeps the size of its dialog template.
        if (GetObjectW(LauncherPicture->Bitmap, sizeof picture, &picture) != 0) {
            FitWindowToPicture(window, picture.bmWidth, picture.bmHeight);
        }
        CenterWindowOnDesktop(window, GetDesktopWindow());
        return 0;
    }
    case WM_DESTROY:
        PostQuitMessage(0);
        return 0;
    case WM_PAINT:
        PlaceButtons(window);
        PaintBackground(window);
        return 0;
    case WM_CLOSE:
        if (LauncherSettings.ReturnOnClose && wcsstr(KeptCommandLine, MediaCenterSwitch)) {
            ReturnToMediaCenter();
        }
        DestroyWindow(window);
        return 0;
    case WM_INITDIALOG:
        // The platform gives the focus to the first tab stop.
        return 1;
    case WM_COMMAND:
        switch (LOWORD(wParam)) {
        case IDC_DIRECTX9_BUTTON:
            CloseAfterBuildStart(window, DirectX9BuildFileName);
            return 0;
        case IDC_DIRECTX10_BUTTON:
            CloseAfterBuildStart(window, DirectX10BuildFileName);
            return 0;
        case IDC_CLOSE_BUTTON:
            PostMessageW(window, WM_CLOSE, 0, 0);
            return 0;
        }
        // Among others IDOK and IDCANCEL, which Enter and Esc give: they close nothing.
        return DefWindowProcW(window, message, wParam, lParam);
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

ATOM RegisterLauncherClass(HINSTANCE instance) {
    WNDCLASSEXW launcherClass;
    launcherClass.cbSize = sizeof launcherClass;
    launcherClass.style = CS_VREDRAW | CS_HREDRAW;
    launcherClass.lpfnWndProc = LauncherWndProc;
    launcherClass.cbClsExtra = 0;
    // Every window that the platform builds from a dialog template needs these bytes.
    launcherClass.cbWndExtra = DLGWINDOWEXTRA;
    launcherClass.hInstance = instance;
    launcherClass.hIcon = LoadIconW(instance, MAKEINTRESOURCEW(IDI_CLASS_LARGE_ICON));
    launcherClass.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    // A system colour index plus one, not a brush of the program's own.
    launcherClass.hbrBackground = reinterpret_cast<HBRUSH>(static_cast<INT_PTR>(COLOR_SCROLLBAR + 1));
    launcherClass.lpszMenuName = nullptr;
    launcherClass.lpszClassName = LauncherClassName;
    launcherClass.hIconSm = LoadIconW(instance, MAKEINTRESOURCEW(IDI_CLASS_SMALL_ICON));
    return RegisterClassExW(&launcherClass);
}

void ReleaseBackgroundPicture(HBITMAP bitmap) {
    if (bitmap) DeleteObject(bitmap);
}
