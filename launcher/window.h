// The choice window: background picture, placement, window procedure and class.
#pragma once

#include <windows.h>

#include <stdint.h>

#include "resource.h"

// Owns the background picture's bitmap from the window's creation to shut-down.
class PictureHolder {
public:
    HBITMAP Bitmap;  // null when no picture is loaded
};

// The one PictureHolder while the window path runs; null before and after.
extern PictureHolder* LauncherPicture;

// Capacity of LauncherClassName in UTF-16 units, terminator included.
const int LauncherClassNameCapacity = 100;

// The window-class name, loaded from string 109; it equals the dialog template's class.
extern wchar_t LauncherClassName[LauncherClassNameCapacity];

// Capacity of the picture-failure text in UTF-16 units, terminator included.
const int PictureErrorTextCapacity = 1026;

// The text of the picture-failure box: the system's text for `code` in `language`, else
// its language-neutral text, else "Error <code>" in decimal; always zero-terminated.
void FormatPictureErrorText(DWORD code, DWORD language, wchar_t (&text)[PictureErrorTextCapacity]);

// Loads picture 129 of the window's module into LauncherPicture->Bitmap. On failure
// shows the "error message" box with the system's text for the error and returns -1;
// returns 1 when the picture was loaded.
int32_t LoadBackgroundPicture(HWND window);

// Paints the picture (when there is one) and validates the whole update region.
void PaintBackground(HWND window);

// Gives the window a client area of width x height pixels; keeps its place.
void FitWindowToPicture(HWND window, int32_t width, int32_t height);

// Where a window of `window`'s size goes to stand centred on `desktop`: only the
// desktop's right and bottom and the window's width and height count, and each half
// is rounded toward zero.
struct WindowPlace {
    int32_t X;
    int32_t Y;
    int32_t Width;
    int32_t Height;
};
WindowPlace CenteredPlace(const RECT& desktop, const RECT& window);

// Centres `window` on `desktop`'s rectangle at its present size, raises and shows it.
void CenterWindowOnDesktop(HWND window, HWND desktop);

LRESULT CALLBACK LauncherWndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

// Registers the class named by LauncherClassName with LauncherWndProc. Returns the atom,
// 0 when the platform refuses.
ATOM RegisterLauncherClass(HINSTANCE instance);

// Gives the picture's bitmap back to the system at shut-down; null is allowed.
void ReleaseBackgroundPicture(HBITMAP bitmap);
