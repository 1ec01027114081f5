// Benchmark baseline: the least a Win32 program does to start another program by its
// full path and end — one ShellExecuteExW, as the launcher's silent start does.
#include <windows.h>
#include <shellapi.h>

int WINAPI wWinMain(HINSTANCE, HINSTANCE, LPWSTR commandLine, int) {
    SHELLEXECUTEINFOW start = {};
    start.cbSize = sizeof start;
    start.fMask = SEE_MASK_NOASYNC | SEE_MASK_FLAG_NO_UI;
    start.lpFile = commandLine;  // the full path of the program to start
    start.nShow = SW_SHOWNORMAL;
    return ShellExecuteExW(&start) ? 0 : 1;
}
