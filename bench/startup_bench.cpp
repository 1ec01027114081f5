// Start-up figures of SKVLauncher.exe under the platform it runs on, each against a
// minimal Win32 program that does only the comparable platform work:
//   window:  process start → window on screen with its final texts (LANGUAGE 1049),
//            against a program that creates a dialog from a template, sets three
//            button texts and shows it;
//   silent:  process start → the started build runs (its log line is written),
//            against a program that makes one ShellExecuteExW call;
//   memory:  peak working set with the window open (under Wine on an emulated CPU
//            this includes the emulator's own memory, for both programs alike).
// Prints figures only: the medians over the runs that measured them, how many did,
// and their ratios. Exits 1 when a figure was not measured in any run.
#include <windows.h>
#include <psapi.h>

#include <stdio.h>

#include <algorithm>
#include <string>
#include <vector>

#include "launcher_harness.h"
#include "resource.h"

namespace {

const wchar_t RussianCloseLabel[] = L"\u0417\u0430\u043a\u0440\u044b\u0442\u044c";
const DWORD GiveUpMs = 60000;

double Now() {
    static LARGE_INTEGER frequency = [] { LARGE_INTEGER f; QueryPerformanceFrequency(&f); return f; }();
    LARGE_INTEGER counter;
    QueryPerformanceCounter(&counter);
    return double(counter.QuadPart) / double(frequency.QuadPart);
}

HANDLE Start(const std::wstring& program, const std::wstring& arguments, const std::wstring& folder) {
    std::wstring line = L"\"" + program + L"\"" + (arguments.empty() ? L"" : L" " + arguments);
    std::vector<wchar_t> buffer(line.begin(), line.end());
    buffer.push_back(0);
    STARTUPINFOW startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process = {};
    if (!CreateProcessW(program.c_str(), buffer.data(), nullptr, nullptr, FALSE, 0, nullptr, folder.c_str(),
                        &startup, &process)) {
        return nullptr;
    }
    CloseHandle(process.hThread);
    return process.hProcess;
}

// Waits until a top-level window of `className` (and `caption`, when given) shows
// `label` on its close button. Returns it, or null once `process` has ended or after
// GiveUpMs.
HWND WaitForLabelledWindow(HANDLE process, const wchar_t* className, const wchar_t* caption,
                           const wchar_t* label) {
    double start = Now();
    while ((Now() - start) * 1000 < GiveUpMs && WaitForSingleObject(process, 0) == WAIT_TIMEOUT) {
        HWND window = FindWindowW(className, caption);
        if (window && IsWindowVisible(window)) {
            wchar_t text[64] = L"";
            GetWindowTextW(GetDlgItem(window, IDC_CLOSE_BUTTON), text, 64);
            if (wcscmp(text, label) == 0) return window;
        }
        Sleep(1);
    }
    return nullptr;
}

struct WindowFigures {
    double seconds = -1;
    double peakWorkingSetMiB = -1;
};

WindowFigures MeasureWindow(const std::wstring& program, const wchar_t* className, const wchar_t* caption,
                            const harness::GameFolder& folder) {
    WindowFigures figures;
    double start = Now();
    HANDLE process = Start(program, L"", folder.Path());
    if (!process) return figures;
    HWND window = WaitForLabelledWindow(process, className, caption, RussianCloseLabel);
    if (window) {
        figures.seconds = Now() - start;
        Sleep(500);  // let painting settle before reading the memory figures
        PROCESS_MEMORY_COUNTERS memory = {};
        memory.cb = sizeof memory;
        if (GetProcessMemoryInfo(process, &memory, sizeof memory)) {
            figures.peakWorkingSetMiB = memory.PeakWorkingSetSize / 1048576.0;
        }
        PostMessageW(window, WM_CLOSE, 0, 0);
    }
    harness::WaitForEnd(process, GiveUpMs);
    return figures;
}

double MeasureStart(const std::wstring& program, const std::wstring& arguments, const harness::GameFolder& folder) {
    DeleteFileW(folder.LogPath().c_str());
    double start = Now();
    HANDLE process = Start(program, arguments, folder.Path());
    double seconds = -1;
    if (!process) return seconds;
    while ((Now() - start) * 1000 < GiveUpMs) {
        if (!folder.StubStarts().empty()) {
            seconds = Now() - start;
            break;
        }
        Sleep(1);
    }
    harness::WaitForEnd(process, GiveUpMs);
    return seconds;
}

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// One figure of each program, with how many of the runs measured it. Returns false when
// a program's figure was not measured in any run.
// One program's figure: the median and how many runs measured it, or "not measured".
void FormatFigure(const std::vector<double>& values, const char* unit, int runs, char (&text)[48]) {
    if (values.empty()) {
        snprintf(text, sizeof text, "%-19s", "not measured");
    } else {
        snprintf(text, sizeof text, "%8.3f %-4s (%d/%d)", Median(values), unit, int(values.size()), runs);
    }
}

bool PrintRow(const char* what, const std::vector<double>& launcher, const std::vector<double>& baseline,
              const char* unit, int runs) {
    char launcherText[48], baselineText[48], ratioText[32] = "";
    FormatFigure(launcher, unit, runs, launcherText);
    FormatFigure(baseline, unit, runs, baselineText);
    if (!launcher.empty() && !baseline.empty() && Median(baseline) > 0) {
        snprintf(ratioText, sizeof ratioText, "ratio %5.2f", Median(launcher) / Median(baseline));
    }
    printf("%-34s launcher %s  baseline %s  %s\n", what, launcherText, baselineText, ratioText);
    return !launcher.empty() && !baseline.empty();
}

}  // namespace

int main(int argc, char** argv) {
    int runs = argc > 1 ? atoi(argv[1]) : 5;
    if (runs < 1) runs = 1;
    const std::wstring dialogBaseline = harness::BuildOutputPath(SKV_BASELINE_DIALOG_UNIX_PATH);
    const std::wstring startBaseline = harness::BuildOutputPath(SKV_BASELINE_START_UNIX_PATH);

    std::vector<double> windowLauncher, windowBaseline, silentLauncher, silentBaseline;
    std::vector<double> peakLauncher, peakBaseline;
    for (int run = 0; run < runs; ++run) {
        harness::GameFolder folder(L"skv-bench");
        folder.AddStubBuilds();
        harness::PrepareStubEnvironment(folder, 2000);
        folder.WriteSettings("LANGUAGE=1049\r\n");

        WindowFigures launcher = MeasureWindow(folder.LauncherPath(), L"SKVLAUNCHER", nullptr, folder);
        WindowFigures baseline = MeasureWindow(dialogBaseline, L"#32770", L"SKVBENCH BASELINE", folder);
        if (launcher.seconds >= 0) windowLauncher.push_back(launcher.seconds);
        if (baseline.seconds >= 0) windowBaseline.push_back(baseline.seconds);
        if (launcher.peakWorkingSetMiB >= 0) peakLauncher.push_back(launcher.peakWorkingSetMiB);
        if (baseline.peakWorkingSetMiB >= 0) peakBaseline.push_back(baseline.peakWorkingSetMiB);

        folder.WriteSettings("SILENT=1\r\nDEFAULT=0\r\n");
        double silent = MeasureStart(folder.LauncherPath(), L"", folder);
        double direct = MeasureStart(startBaseline, folder.File(L"SkarnveilDX9.exe"), folder);
        if (silent >= 0) silentLauncher.push_back(silent);
        if (direct >= 0) silentBaseline.push_back(direct);
        Sleep(2500);  // the stub builds end before the folder goes
    }

    printf("runs: %d (medians of the runs that measured the figure, their number in brackets;\n"
           "      under Wine the figures include Wine's own process start)\n", runs);
    bool measured = PrintRow("start to window with final texts", windowLauncher, windowBaseline, "s", runs);
    measured &= PrintRow("silent start to build running", silentLauncher, silentBaseline, "s", runs);
    measured &= PrintRow("peak working set, window open", peakLauncher, peakBaseline, "MiB", runs);
    if (!measured) {
        printf("a figure was not measured in any run: a program ended or failed to start before it showed "
               "its window or started the build, or did neither within %lu s\n", GiveUpMs / 1000);
        return 1;
    }
    return 0;
}
