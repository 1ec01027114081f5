// Benchmark baseline: the least a Win32 program does to show a dialog with three
// labelled buttons — create it from an in-memory template, set its texts, show it,
// run the message loop until it is closed.
#include <windows.h>

#include <string.h>

#include "resource.h"

namespace {

// DLGTEMPLATE + three DLGITEMTEMPLATE, each item DWORD-aligned.
struct alignas(4) DialogBytes {
    WORD words[512];
};

WORD* AlignToDword(WORD* p) { return reinterpret_cast<WORD*>((reinterpret_cast<ULONG_PTR>(p) + 3) & ~ULONG_PTR(3)); }

DLGTEMPLATE* BuildTemplate(DialogBytes& bytes) {
    memset(&bytes, 0, sizeof bytes);
    DLGTEMPLATE* dialog = reinterpret_cast<DLGTEMPLATE*>(bytes.words);
    dialog->style = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME;
    dialog->cdit = 3;
    dialog->cx = 235;
    dialog->cy = 175;
    WORD* p = reinterpret_cast<WORD*>(dialog + 1);
    *p++ = 0;  // no menu
    *p++ = 0;  // standard dialog class
    *p++ = 0;  // empty title
    for (int i = 0; i < 3; ++i) {
        p = AlignToDword(p);
        DLGITEMTEMPLATE* item = reinterpret_cast<DLGITEMTEMPLATE*>(p);
        item->style = WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_MULTILINE;
        item->x = 103;
        item->y = short(34 + 41 * i);
        item->cx = 102;
        item->cy = 28;
        item->id = WORD(IDC_DIRECTX9_BUTTON + i);
        p = reinterpret_cast<WORD*>(item + 1);
        *p++ = 0xFFFF;
        *p++ = 0x0080;  // button
        *p++ = 0;       // empty title
        *p++ = 0;       // no creation data
    }
    return dialog;
}

INT_PTR CALLBACK BaselineDialogProc(HWND window, UINT message, WPARAM, LPARAM) {
    if (message == WM_CLOSE) {
        DestroyWindow(window);
        return TRUE;
    }
    if (message == WM_DESTROY) {
        PostQuitMessage(0);
        return TRUE;
    }
    return message == WM_INITDIALOG;
}

}  // namespace

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, LPWSTR, int showCommand) {
    static DialogBytes bytes;
    HWND window = CreateDialogIndirectParamW(instance, BuildTemplate(bytes), nullptr, BaselineDialogProc, 0);
    if (!window) return 1;
    SetWindowTextW(window, L"SKVBENCH BASELINE");
    SetWindowTextW(GetDlgItem(window, IDC_DIRECTX9_BUTTON), L"Играть в SKARNVEIL Версия DirectX9");
    SetWindowTextW(GetDlgItem(window, IDC_DIRECTX10_BUTTON), L"Играть в SKARNVEIL Версия DirectX10");
    SetWindowTextW(GetDlgItem(window, IDC_CLOSE_BUTTON), L"Закрыть");
    ShowWindow(window, showCommand);
    UpdateWindow(window);
    MSG message;
    while (GetMessageW(&message, nullptr, 0, 0) > 0) {
        if (!IsDialogMessageW(window, &message)) {
            TranslateMessage(&message);
            DispatchMessageW(&message);
        }
    }
    return 0;
}
