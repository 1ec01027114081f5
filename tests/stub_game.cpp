// Stand-in for a game build (and for the media-centre shell): records how it was
// started in the log named by SKV_STUB_LOG, then stays alive SKV_STUB_LIFETIME_MS
// milliseconds (3000 when unset), so that a test can see the launcher end first.
#include <windows.h>

#include <stdio.h>
#include <stdlib.h>
#include <wchar.h>

namespace {

void AppendUtf8(FILE* file, const wchar_t* text) {
    char bytes[4 * 32768];
    int length = WideCharToMultiByte(CP_UTF8, 0, text, -1, bytes, sizeof bytes, nullptr, nullptr);
    if (length > 0) fwrite(bytes, 1, length - 1, file);
}

}  // namespace

int WINAPI wWinMain(HINSTANCE, HINSTANCE, LPWSTR, int) {
    static wchar_t logPath[32768];
    static wchar_t modulePath[32768];
    static wchar_t currentFolder[32768];
    GetModuleFileNameW(nullptr, modulePath, 32768);
    GetCurrentDirectoryW(32768, currentFolder);

    if (GetEnvironmentVariableW(L"SKV_STUB_LOG", logPath, 32768)) {
        // One record per line: program|command line|current folder|process id.
        HANDLE lock = CreateMutexW(nullptr, FALSE, L"SKV_STUB_LOG_LOCK");
        WaitForSingleObject(lock, 5000);
        FILE* log = _wfopen(logPath, L"ab");
        if (log) {
            AppendUtf8(log, modulePath);
            fputc('|', log);
            AppendUtf8(log, GetCommandLineW());
            fputc('|', log);
            AppendUtf8(log, currentFolder);
            fprintf(log, "|%lu\n", GetCurrentProcessId());
            fclose(log);
        }
        ReleaseMutex(lock);
        CloseHandle(lock);
    }

    wchar_t lifetime[32] = L"";
    DWORD milliseconds = 3000;
    if (GetEnvironmentVariableW(L"SKV_STUB_LIFETIME_MS", lifetime, 32)) {
        milliseconds = wcstoul(lifetime, nullptr, 10);
    }
    Sleep(milliseconds);
    return 0;
}
