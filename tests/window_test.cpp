// The real SKVLauncher.exe on its window path: texts, size, place, buttons, picture,
// commands, every way of closing, the media-centre return, and the two test builds
// without the picture and without the dialog template.
#include <gtest/gtest.h>
#include <windows.h>

#include <stdint.h>

#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "launcher_harness.h"
#include "window.h"

// Where GoogleTest finds them for the platform's RECT.
static bool operator==(const RECT& a, const RECT& b) {
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}
static bool operator!=(const RECT& a, const RECT& b) { return !(a == b); }
static std::ostream& operator<<(std::ostream& out, const RECT& rect) {
    return out << "{" << rect.left << ", " << rect.top << ", " << rect.right << ", " << rect.bottom << "}";
}

using harness::GameFolder;
using harness::RunResult;
using harness::StubStart;

namespace {

const DWORD LauncherTimeoutMs = 60000;
const DWORD WindowTimeoutMs = 30000;
// How long anything the window does (a paint, a text) may take to show from outside.
const DWORD SettleTimeoutMs = 10000;
// Exit code of the launcher when it gets no window.
const DWORD NoWindowExitCode = 1;

struct ButtonPlace {
    int id;
    RECT rect;  // client coordinates
};
const ButtonPlace ButtonPlaces[] = {
    {IDC_DIRECTX9_BUTTON, {280, 30, 460, 70}},
    {IDC_DIRECTX10_BUTTON, {280, 100, 460, 140}},
    {IDC_CLOSE_BUTTON, {280, 170, 460, 210}},
};

// Each build button and the build file it starts.
struct BuildButton {
    int button;
    const wchar_t* build;
};
const BuildButton BuildButtons[] = {
    {IDC_DIRECTX9_BUTTON, L"SkarnveilDX9.exe"},
    {IDC_DIRECTX10_BUTTON, L"SkarnveilDX10.exe"},
};

std::string Narrow(const std::wstring& text) {
    std::string narrow;
    for (wchar_t c : text) narrow += c < 128 ? char(c) : '?';
    return narrow;
}

// Polls `done` until it holds or `timeoutMs` has passed; gives its last answer.
template <typename Condition>
bool Eventually(Condition done, DWORD timeoutMs = SettleTimeoutMs) {
    DWORD start = GetTickCount();
    for (;;) {
        if (done()) return true;
        if (GetTickCount() - start > timeoutMs) return false;
        Sleep(50);
    }
}

// The artwork that picture 129 is made from: 499 x 312, 24 bits, rows bottom-up.
class Artwork {
public:
    Artwork() {
        bytes_ = harness::ReadFileBytes(
            harness::BuildOutputPath((std::string(SKV_ART_UNIX_DIR) + "/picture129.dib").c_str()));
    }
    bool Loaded() const { return bytes_.size() == 468042; }
    COLORREF Pixel(int x, int y) const {
        size_t at = 40 + size_t(311 - y) * 1500 + size_t(x) * 3;
        return RGB(uint8_t(bytes_[at + 2]), uint8_t(bytes_[at + 1]), uint8_t(bytes_[at]));
    }

private:
    std::string bytes_;
};

// One launcher in a fresh game folder with stub builds; killed if a test leaves it running.
class LauncherRun {
public:
    explicit LauncherRun(const std::wstring& arguments = L"", const std::string& settings = "",
                         const std::wstring& program = L"", DWORD stubLifetimeMs = 8000) {
        folder_.AddStubBuilds();
        if (!program.empty()) folder_.UseLauncherProgram(program);
        if (!settings.empty()) folder_.WriteSettings(settings);
        harness::PrepareStubEnvironment(folder_, stubLifetimeMs);
        process_ = harness::StartLauncher(folder_, harness::CommandLineFor(folder_, arguments));
    }
    ~LauncherRun() {
        if (process_) harness::WaitForEnd(process_, 0);
    }
    LauncherRun(const LauncherRun&) = delete;
    LauncherRun& operator=(const LauncherRun&) = delete;

    HWND WaitForWindow() { return window_ = harness::WaitForLauncherWindow(process_, WindowTimeoutMs); }
    HWND Window() const { return window_; }
    HWND Control(int id) const { return GetDlgItem(window_, id); }
    DWORD ProcessId() const { return GetProcessId(process_); }
    const GameFolder& Folder() const { return folder_; }

    RunResult End(DWORD timeoutMs = LauncherTimeoutMs) {
        RunResult result = harness::WaitForEnd(process_, timeoutMs);
        process_ = nullptr;
        return result;
    }

    // Waits until the entry has put the texts on the window, right after creating it:
    // the close button's label, set last, no longer reads the template's "test".
    bool WaitUntilReady() {
        return Eventually([&] { return harness::WindowText(Control(IDC_CLOSE_BUTTON)) != L"test"; });
    }

private:
    GameFolder folder_;
    HANDLE process_ = nullptr;
    HWND window_ = nullptr;
};

std::vector<StubStart> StartsOf(const std::vector<StubStart>& starts, const wchar_t* fileName) {
    std::vector<StubStart> matching;
    for (const StubStart& start : starts) {
        if (_wcsicmp(start.FileName().c_str(), fileName) == 0) matching.push_back(start);
    }
    return matching;
}

void ExpectNothingStarted(const GameFolder& folder) { EXPECT_TRUE(harness::NothingStarted(folder)); }

void ExpectEndsWithZero(LauncherRun& run) {
    RunResult result = run.End();
    ASSERT_TRUE(result.Ended) << "the launcher did not end";
    EXPECT_EQ(result.ExitCode, 0u);
}

void ExpectButtonsInPlace(HWND window) {
    for (const ButtonPlace& place : ButtonPlaces) {
        SCOPED_TRACE(place.id);
        EXPECT_TRUE(Eventually([&] { return harness::ChildRect(window, place.id) == place.rect; }))
            << "button at " << harness::ChildRect(window, place.id) << ", expected " << place.rect;
    }
}

// The outer rectangle that centring gives a window of `outer`'s size on the desktop.
RECT CentredOnDesktop(const RECT& outer) {
    RECT desktop;
    GetWindowRect(GetDesktopWindow(), &desktop);
    const LONG width = outer.right - outer.left;
    const LONG height = outer.bottom - outer.top;
    const LONG x = (desktop.right - width) / 2;
    const LONG y = (desktop.bottom - height) / 2;
    return RECT{x, y, x + width, y + height};
}

RECT WindowRectOf(HWND window) {
    RECT rect = {};
    GetWindowRect(window, &rect);
    return rect;
}

RECT ClientRectOf(HWND window) {
    RECT rect = {};
    GetClientRect(window, &rect);
    return rect;
}

// The window that has the keyboard focus in the launcher's thread.
HWND FocusedWindow(const LauncherRun& run) {
    GUITHREADINFO info = {};
    info.cbSize = sizeof info;
    GetGUIThreadInfo(GetWindowThreadProcessId(run.Window(), nullptr), &info);
    return info.hwndFocus;
}

bool BringToFront(HWND window) {
    return Eventually([&] {
        SetForegroundWindow(window);
        return GetForegroundWindow() == window;
    });
}

// Alt+F4 from the keyboard, with the launcher in front.
void PressAltF4(const LauncherRun& run) {
    ASSERT_TRUE(BringToFront(run.Window()));
    const WORD keys[] = {VK_MENU, VK_F4, VK_F4, VK_MENU};
    INPUT presses[4] = {};
    for (int i = 0; i < 4; ++i) {
        presses[i].type = INPUT_KEYBOARD;
        presses[i].ki.wVk = keys[i];
        presses[i].ki.dwFlags = i < 2 ? 0 : KEYEVENTF_KEYUP;
    }
    EXPECT_EQ(SendInput(4, presses, sizeof(INPUT)), 4u);
}

// A mouse click on the close box in the launcher's title bar (not drawn under a bare X
// server, but hit-tested all the same).
void ClickCloseBox(const LauncherRun& run) {
    const RECT outer = WindowRectOf(run.Window());
    const int frame = GetSystemMetrics(SM_CXFIXEDFRAME);
    const POINT at = {outer.right - frame - GetSystemMetrics(SM_CXSIZE) / 2 - 1,
                      outer.top + frame + GetSystemMetrics(SM_CYCAPTION) / 2};
    LRESULT hit = HTNOWHERE;
    harness::SendWithTimeout(run.Window(), WM_NCHITTEST, 0, MAKELPARAM(at.x, at.y), 20000, &hit);
    ASSERT_EQ(hit, HTCLOSE) << "the close box is not at " << at.x << "," << at.y;
    // Each event carries the place, so that no stale pointer position can come between.
    INPUT clicks[3] = {};
    const DWORD flags[] = {MOUSEEVENTF_MOVE, MOUSEEVENTF_LEFTDOWN, MOUSEEVENTF_LEFTUP};
    for (int i = 0; i < 3; ++i) {
        clicks[i].type = INPUT_MOUSE;
        clicks[i].mi.dx = at.x * 65536 / GetSystemMetrics(SM_CXSCREEN) + 1;
        clicks[i].mi.dy = at.y * 65536 / GetSystemMetrics(SM_CYSCREEN) + 1;
        clicks[i].mi.dwFlags = flags[i] | MOUSEEVENTF_MOVE | MOUSEEVENTF_ABSOLUTE;
    }
    ASSERT_TRUE(BringToFront(run.Window()));
    EXPECT_EQ(SendInput(3, clicks, sizeof(INPUT)), 3u);
}

void ClickCloseButton(const LauncherRun& run) { harness::ClickControl(run.Window(), IDC_CLOSE_BUTTON); }
void ClickDirectX10Button(const LauncherRun& run) { harness::ClickControl(run.Window(), IDC_DIRECTX10_BUTTON); }
void ChooseCloseFromSystemMenu(const LauncherRun& run) {
    PostMessageW(run.Window(), WM_SYSCOMMAND, SC_CLOSE, 0);
}

TEST(ChoiceWindowTest, ShowsTheTextsOfTheChosenLanguage) {
    struct Case {
        int language;
        const wchar_t* directX9;
        const wchar_t* directX10;
        const wchar_t* close;
    } cases[] = {
        {1049, L"\u0418\u0433\u0440\u0430\u0442\u044C \u0432 SKARNVEIL \u0412\u0435\u0440\u0441\u0438\u044F DirectX9",
         L"\u0418\u0433\u0440\u0430\u0442\u044C \u0432 SKARNVEIL \u0412\u0435\u0440\u0441\u0438\u044F DirectX10",
         L"\u0417\u0430\u043A\u0440\u044B\u0442\u044C"},
        {1031, L"SKARNVEIL DirectX9 Version starten", L"SKARNVEIL DirectX10 Version starten", L"Schlie\u00DFen"},
        {9, L"Run SKARNVEIL DirectX9 Version", L"Run SKARNVEIL DirectX10 Version", L"Close"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.language);
        LauncherRun run(L"", "LANGUAGE=" + std::to_string(c.language) + "\n");
        HWND window = run.WaitForWindow();
        ASSERT_NE(window, nullptr);
        EXPECT_TRUE(run.WaitUntilReady());
        EXPECT_EQ(harness::ClassNameOf(window), L"SKVLAUNCHER");
        EXPECT_EQ(harness::WindowText(window), L"SKARNVEIL LAUNCHER");
        EXPECT_EQ(harness::WindowText(run.Control(IDC_DIRECTX9_BUTTON)), c.directX9);
        EXPECT_EQ(harness::WindowText(run.Control(IDC_DIRECTX10_BUTTON)), c.directX10);
        EXPECT_EQ(harness::WindowText(run.Control(IDC_CLOSE_BUTTON)), c.close);
        ASSERT_TRUE(harness::ClickControl(window, IDC_CLOSE_BUTTON));
        ExpectEndsWithZero(run);
    }
}

TEST(ChoiceWindowTest, TakesThePicturesSizeCentredWithTheButtonsInPlace) {
    Artwork artwork;
    ASSERT_TRUE(artwork.Loaded());
    LauncherRun run;
    HWND window = run.WaitForWindow();
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(run.WaitUntilReady());

    EXPECT_EQ(ClientRectOf(window), (RECT{0, 0, 499, 312}));
    EXPECT_EQ(WindowRectOf(window), CentredOnDesktop(WindowRectOf(window)));
    ExpectButtonsInPlace(window);

    // The window as its class and template make it: a dialog frame with a caption and
    // the system menu, no minimise, maximise or sizing; plain multi-line push buttons.
    const LONG style = GetWindowLongW(window, GWL_STYLE);
    EXPECT_EQ(style & (WS_CAPTION | WS_SYSMENU | WS_VISIBLE), WS_CAPTION | WS_SYSMENU | WS_VISIBLE);
    EXPECT_EQ(style & (WS_MINIMIZEBOX | WS_MAXIMIZEBOX | WS_THICKFRAME | WS_POPUP | WS_CHILD), 0);
    EXPECT_EQ(GetClassLongW(window, GCL_STYLE), DWORD(CS_VREDRAW | CS_HREDRAW));
    EXPECT_EQ(GetClassLongW(window, GCL_CBWNDEXTRA), DWORD(DLGWINDOWEXTRA));
    for (const ButtonPlace& place : ButtonPlaces) {
        SCOPED_TRACE(place.id);
        EXPECT_EQ(harness::ClassNameOf(run.Control(place.id)), L"Button");
        const LONG buttonStyle = GetWindowLongW(run.Control(place.id), GWL_STYLE);
        EXPECT_EQ(buttonStyle & (BS_TYPEMASK | BS_MULTILINE | WS_TABSTOP | WS_DISABLED | WS_GROUP),
                  BS_PUSHBUTTON | BS_MULTILINE | WS_TABSTOP);
    }

    // The dialog keyboard handling steps through the buttons in this order, round.
    HWND directX9 = run.Control(IDC_DIRECTX9_BUTTON);
    HWND directX10 = run.Control(IDC_DIRECTX10_BUTTON);
    HWND close = run.Control(IDC_CLOSE_BUTTON);
    EXPECT_EQ(GetNextDlgTabItem(window, directX9, FALSE), directX10);
    EXPECT_EQ(GetNextDlgTabItem(window, directX10, FALSE), close);
    EXPECT_EQ(GetNextDlgTabItem(window, close, FALSE), directX9);
    EXPECT_EQ(GetNextDlgTabItem(window, directX9, TRUE), close);

    // The client area shows the picture wherever no button covers it.
    const POINT samples[] = {{0, 0},     {498, 0},   {0, 311},   {498, 311}, {100, 150}, {279, 20},
                             {461, 100}, {370, 85},  {370, 155}, {300, 250}, {250, 300}, {470, 5}};
    HDC dc = GetDC(window);
    std::vector<std::string> mismatches;
    Eventually([&] {
        mismatches.clear();
        for (const POINT& at : samples) {
            COLORREF shown = GetPixel(dc, at.x, at.y);
            if (shown != artwork.Pixel(at.x, at.y)) {
                mismatches.push_back(std::to_string(at.x) + "," + std::to_string(at.y) + ": shown " +
                                     std::to_string(shown) + ", picture " + std::to_string(artwork.Pixel(at.x, at.y)));
            }
        }
        return mismatches.empty();
    });
    ReleaseDC(window, dc);
    for (const std::string& mismatch : mismatches) ADD_FAILURE() << mismatch;

    // Moved away, a button is back in its place once the window has painted again.
    SetWindowPos(directX10, nullptr, 5, 5, 60, 20, SWP_NOZORDER | SWP_NOACTIVATE);
    EXPECT_EQ(harness::ChildRect(window, IDC_DIRECTX10_BUTTON), (RECT{5, 5, 65, 25}));
    InvalidateRect(window, nullptr, TRUE);
    ExpectButtonsInPlace(window);

    ChooseCloseFromSystemMenu(run);
    ExpectEndsWithZero(run);
    ExpectNothingStarted(run.Folder());
}

TEST(ChoiceWindowTest, BuildButtonsStartTheirBuildAndEndWhileItRuns) {
    for (const BuildButton& c : BuildButtons) {
        SCOPED_TRACE(c.button);
        LauncherRun run;
        HWND window = run.WaitForWindow();
        ASSERT_NE(window, nullptr);
        ASSERT_TRUE(harness::ClickControl(window, c.button));
        ExpectEndsWithZero(run);
        EXPECT_FALSE(IsWindow(window));
        std::vector<StubStart> starts = harness::WaitForStubStarts(run.Folder(), 1, 20000);
        ASSERT_EQ(starts.size(), 1u);
        EXPECT_EQ(starts[0].FileName(), c.build);
        EXPECT_EQ(_wcsicmp(starts[0].CurrentFolder.c_str(), run.Folder().Path().c_str()), 0);
        EXPECT_TRUE(harness::ProcessIsRunning(starts[0].ProcessId)) << "the launcher waited for the build";
    }
}

TEST(ChoiceWindowTest, EnterEscAndDialogCommandsChangeNothing) {
    // Posted in one queue, handled in order: had any of the first messages closed the
    // window, the last one (the DirectX 10 command with a notification code in its high
    // word) would find no window, and nothing would start.
    LauncherRun run;
    HWND window = run.WaitForWindow();
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(run.WaitUntilReady());
    // Under Wine the focus ends up on the window itself rather than on the first button,
    // so the keys go to both.
    std::vector<HWND> keyTargets = {run.Control(IDC_DIRECTX9_BUTTON)};
    HWND focused = FocusedWindow(run);
    if (focused && focused != keyTargets[0]) keyTargets.push_back(focused);
    for (HWND target : keyTargets) {
        for (WPARAM key : {VK_ESCAPE, VK_RETURN}) {
            const LPARAM scanCode = LPARAM(MapVirtualKeyW(UINT(key), MAPVK_VK_TO_VSC)) << 16;
            PostMessageW(target, WM_KEYDOWN, key, 1 | scanCode);
            PostMessageW(target, WM_KEYUP, key, 1 | scanCode | LPARAM(3) << 30);
        }
    }
    PostMessageW(window, WM_COMMAND, IDOK, 0);
    PostMessageW(window, WM_COMMAND, IDCANCEL, 0);
    PostMessageW(window, WM_COMMAND, MAKEWPARAM(IDC_DIRECTX10_BUTTON, 0x1234), 0);
    ExpectEndsWithZero(run);
    std::vector<StubStart> starts = harness::WaitForStubStarts(run.Folder(), 2, harness::NothingStartedWaitMs);
    ASSERT_EQ(starts.size(), 1u);
    EXPECT_EQ(starts[0].FileName(), L"SkarnveilDX10.exe");
}

TEST(ChoiceWindowTest, EveryWayOfClosingEndsWithZeroAndStartsNothing) {
    struct Way {
        const char* what;
        void (*close)(const LauncherRun&);
    } ways[] = {
        {"close button", ClickCloseButton},
        {"close box", ClickCloseBox},
        {"system menu's Close", ChooseCloseFromSystemMenu},
        {"Alt+F4", PressAltF4},
    };
    for (const Way& way : ways) {
        SCOPED_TRACE(way.what);
        LauncherRun run;
        ASSERT_NE(run.WaitForWindow(), nullptr);
        ASSERT_TRUE(run.WaitUntilReady());
        way.close(run);
        ExpectEndsWithZero(run);
        ExpectNothingStarted(run.Folder());
    }
}

// A stand-in media-centre shell at %SystemRoot%\ehome\ehshell.exe of the test prefix,
// removed afterwards. Wine gives every process the prefix's own SystemRoot, so the
// launcher finds it where this process does.
class MediaCenterReturnTest : public ::testing::Test {
protected:
    void SetUp() override {
        wchar_t systemRoot[MAX_PATH] = L"";
        ASSERT_NE(GetEnvironmentVariableW(L"SystemRoot", systemRoot, MAX_PATH), 0u);
        folder_ = std::wstring(systemRoot) + L"\\ehome";
        createdFolder_ = CreateDirectoryW(folder_.c_str(), nullptr) != FALSE;
        shell_ = folder_ + L"\\ehshell.exe";
        ASSERT_EQ(GetFileAttributesW(shell_.c_str()), INVALID_FILE_ATTRIBUTES) << "a media-centre shell exists already";
        ASSERT_TRUE(harness::CopyFileTo(harness::StubProgramPath(), shell_));
    }
    void TearDown() override {
        // A running stand-in cannot be deleted: its starts live 1 s (see Run).
        Eventually([&] { return DeleteFileW(shell_.c_str()) || GetLastError() == ERROR_FILE_NOT_FOUND; }, 20000);
        if (createdFolder_) RemoveDirectoryW(folder_.c_str());
    }

    struct Outcome {
        size_t shellStarts = 0;
        std::vector<StubStart> buildStarts;
    };

    // Runs the launcher with `arguments`, closes it with `close` and counts the starts.
    Outcome Run(const std::wstring& arguments, const std::function<void(const LauncherRun&)>& close) {
        Outcome outcome;
        LauncherRun run(arguments, "", L"", 1000);
        if (!run.WaitForWindow() || !run.WaitUntilReady()) {
            ADD_FAILURE() << "no window";
            return outcome;
        }
        close(run);
        RunResult result = run.End();
        EXPECT_TRUE(result.Ended);
        EXPECT_EQ(result.ExitCode, 0u);
        std::vector<StubStart> starts = harness::WaitForStubStarts(run.Folder(), 2, harness::NothingStartedWaitMs);
        outcome.shellStarts = StartsOf(starts, L"ehshell.exe").size();
        for (const StubStart& start : starts) {
            if (_wcsicmp(start.FileName().c_str(), L"ehshell.exe") != 0) outcome.buildStarts.push_back(start);
        }
        if (outcome.shellStarts) {
            EXPECT_EQ(_wcsicmp(StartsOf(starts, L"ehshell.exe")[0].Program.c_str(), shell_.c_str()), 0);
        }
        return outcome;
    }

    std::wstring folder_;
    std::wstring shell_;
    bool createdFolder_ = false;
};

TEST_F(MediaCenterReturnTest, ClosingAMediaCentreStartReturnsToTheMediaCentreOnce) {
    struct Case {
        const char* what;
        const wchar_t* arguments;
        void (*close)(const LauncherRun&);
    } cases[] = {
        {"close button", L"-mce", ClickCloseButton},
        {"close box", L"-mce", ClickCloseBox},
        {"system menu's Close", L"-mce", ChooseCloseFromSystemMenu},
        {"Alt+F4", L"-mce", PressAltF4},
        {"switch inside a word, among others", L"/w x-mcey SkarnvSave-tulmera", ClickCloseButton},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Outcome outcome = Run(c.arguments, c.close);
        EXPECT_EQ(outcome.shellStarts, 1u);
        EXPECT_TRUE(outcome.buildStarts.empty());
    }
}

TEST_F(MediaCenterReturnTest, NoReturnAfterABuildOrWithoutTheSwitch) {
    Outcome outcome = Run(L"-mce", ClickDirectX10Button);
    EXPECT_EQ(outcome.shellStarts, 0u) << "a build button";
    ASSERT_EQ(outcome.buildStarts.size(), 1u);
    EXPECT_EQ(outcome.buildStarts[0].FileName(), L"SkarnveilDX10.exe");

    for (const wchar_t* arguments : {L"-MCE", L"SkarnvSave-tulmera", L"", L"- mce"}) {
        SCOPED_TRACE(Narrow(arguments));
        outcome = Run(arguments, ClickCloseButton);
        EXPECT_EQ(outcome.shellStarts, 0u);
        EXPECT_TRUE(outcome.buildStarts.empty());
    }
}

TEST_F(MediaCenterReturnTest, ABuildButtonWhoseBuildIsMissingClosesQuietlyWithoutReturning) {
    for (const BuildButton& c : BuildButtons) {
        SCOPED_TRACE(c.button);
        // The build goes once the window is open; its button is then pressed.
        Outcome outcome = Run(L"-mce", [&](const LauncherRun& run) {
            ASSERT_TRUE(DeleteFileW(run.Folder().File(c.build).c_str()));
            EXPECT_TRUE(harness::ClickControl(run.Window(), c.button)) << "the button's handling did not return";
            EXPECT_EQ(harness::WaitForWindow(run.ProcessId(), L"#32770", nullptr, 0, 1000), nullptr) << "a box";
        });
        EXPECT_EQ(outcome.shellStarts, 0u);
        EXPECT_TRUE(outcome.buildStarts.empty());
    }
}

// With the stand-in media-centre shell in place, so that a later copy that went on to a
// media-centre return would be seen.
class GuardHeldByAnOpenWindowTest : public MediaCenterReturnTest {};

TEST_F(GuardHeldByAnOpenWindowTest, LaterCopiesEndAtOnceUntilTheFirstCloses) {
    LauncherRun first;
    HWND window = first.WaitForWindow();
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(first.WaitUntilReady());
    const std::wstring caption = harness::WindowText(window);
    ASSERT_EQ(caption, L"SKARNVEIL LAUNCHER");

    struct Case {
        const char* what;
        const char* settings;
        const wchar_t* arguments;
    } laterCopies[] = {
        {"silent settings", "SILENT=1\nDEFAULT=0\n", L""},
        {"media-centre switch", "", L"-mce"},
    };
    for (const Case& c : laterCopies) {
        SCOPED_TRACE(c.what);
        GameFolder folder;
        folder.AddStubBuilds();
        if (*c.settings) folder.WriteSettings(c.settings);
        // Builds and the shell stand-in alike log into this folder.
        harness::PrepareStubEnvironment(folder);
        RunResult result = harness::RunLauncher(folder, c.arguments, LauncherTimeoutMs);
        ASSERT_TRUE(result.Ended) << "the later copy went on, perhaps to a window of its own";
        EXPECT_EQ(result.ExitCode, 0u);
        ExpectNothingStarted(folder);
        EXPECT_TRUE(IsWindow(window) && IsWindowVisible(window)) << "the first copy lost its window";
        EXPECT_EQ(harness::WindowText(window), caption);
    }

    ClickCloseButton(first);
    ExpectEndsWithZero(first);
    ExpectNothingStarted(first.Folder());

    // The guard went with the first copy: a silent start runs again.
    GameFolder folder;
    folder.AddStubBuilds();
    folder.WriteSettings("SILENT=1\nDEFAULT=0\n");
    harness::PrepareStubEnvironment(folder);
    RunResult result = harness::RunLauncher(folder, L"", LauncherTimeoutMs);
    ASSERT_TRUE(result.Ended);
    EXPECT_EQ(result.ExitCode, 0u);
    std::vector<StubStart> starts = harness::WaitForStubStarts(folder, 1, LauncherTimeoutMs);
    ASSERT_EQ(starts.size(), 1u);
    EXPECT_EQ(starts[0].FileName(), L"SkarnveilDX9.exe");
}

TEST(MediaCenterMissingTest, ClosingEndsQuietlyWithoutAMediaCentre) {
    wchar_t shell[MAX_PATH] = L"";
    ExpandEnvironmentStringsW(L"%SystemRoot%\\ehome\\ehshell.exe", shell, MAX_PATH);
    ASSERT_EQ(GetFileAttributesW(shell), INVALID_FILE_ATTRIBUTES);
    LauncherRun run(L"-mce");
    ASSERT_NE(run.WaitForWindow(), nullptr);
    ClickCloseButton(run);
    ExpectEndsWithZero(run);  // no error box holds it open
    ExpectNothingStarted(run.Folder());
}

// The system's text for `code` as the launcher formats it for the error box.
std::wstring SystemErrorText(DWORD code) {
    wchar_t text[1026] = L"";
    if (!FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM, nullptr, code, GetUserDefaultLangID(), text, 1026, nullptr)) {
        FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM, nullptr, code, 0, text, 1026, nullptr);
    }
    return text;
}

// The outer size of a window made from the launcher's dialog template, as this system
// lays it out: the template's bytes under another class name, shown nowhere.
SIZE TemplateWindowSize() {
    SIZE size = {};
    HMODULE launcher = LoadLibraryExW(harness::LauncherProgramPath().c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
    HRSRC found = FindResourceExW(launcher, RT_DIALOG, MAKEINTRESOURCEW(107), 1041);
    if (!found) return size;
    const DWORD length = SizeofResource(launcher, found);
    std::vector<DWORD> dialog((length + 3) / 4);
    memcpy(dialog.data(), LockResource(LoadResource(launcher, found)), length);
    FreeLibrary(launcher);
    dialog[3] &= ~DWORD(WS_VISIBLE);
    memcpy(reinterpret_cast<char*>(dialog.data()) + 28, L"SKVTEMPLATE", 22);

    WNDCLASSEXW measuring = {};
    measuring.cbSize = sizeof measuring;
    measuring.lpfnWndProc = DefWindowProcW;
    measuring.cbWndExtra = DLGWINDOWEXTRA;
    measuring.hInstance = GetModuleHandleW(nullptr);
    measuring.lpszClassName = L"SKVTEMPLATE";
    RegisterClassExW(&measuring);
    HWND window = CreateDialogIndirectParamW(GetModuleHandleW(nullptr), reinterpret_cast<LPCDLGTEMPLATEW>(dialog.data()),
                                             nullptr, nullptr, 0);
    if (!window) return size;
    RECT rect = WindowRectOf(window);
    DestroyWindow(window);
    size.cx = rect.right - rect.left;
    size.cy = rect.bottom - rect.top;
    return size;
}

TEST(PictureMissingTest, OneErrorBoxThenTheWindowAtTheTemplatesSize) {
    const SIZE templateSize = TemplateWindowSize();
    ASSERT_GT(templateSize.cx, 0);
    LauncherRun run(L"", "", harness::BuildOutputPath(SKV_LAUNCHER_WITHOUT_PICTURE_UNIX_PATH));

    HWND box = harness::WaitForMessageBox(run.ProcessId(), L"error message", WindowTimeoutMs);
    ASSERT_NE(box, nullptr) << "no error box";
    // The test build holds bitmaps, but none numbered 129.
    const std::wstring expected = SystemErrorText(ERROR_RESOURCE_NAME_NOT_FOUND);
    EXPECT_FALSE(expected.empty());
    EXPECT_EQ(harness::MessageBoxText(box), expected) << Narrow(harness::MessageBoxText(box));
    EXPECT_EQ(GetWindow(box, GW_OWNER), nullptr);
    std::vector<int> visibleButtons;
    for (HWND child = GetWindow(box, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
        if (IsWindowVisible(child) && _wcsicmp(harness::ClassNameOf(child).c_str(), L"Button") == 0) {
            visibleButtons.push_back(GetDlgCtrlID(child));
        }
    }
    EXPECT_EQ(visibleButtons, std::vector<int>{IDOK});
    ASSERT_TRUE(harness::ClickControl(box, IDOK));

    HWND window = run.WaitForWindow();
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(run.WaitUntilReady());
    const RECT outer = WindowRectOf(window);
    EXPECT_EQ(outer.right - outer.left, templateSize.cx);
    EXPECT_EQ(outer.bottom - outer.top, templateSize.cy);
    EXPECT_NE(ClientRectOf(window), (RECT{0, 0, 499, 312}));
    EXPECT_EQ(outer, CentredOnDesktop(outer));
    ExpectButtonsInPlace(window);
    // Painting goes on without a picture, and never asks for it again.
    InvalidateRect(window, nullptr, TRUE);
    EXPECT_EQ(harness::WaitForMessageBox(run.ProcessId(), L"error message", 1000), nullptr);

    ASSERT_TRUE(harness::ClickControl(window, IDC_CLOSE_BUTTON));
    ExpectEndsWithZero(run);
    ExpectNothingStarted(run.Folder());
}

TEST(NoWindowTest, EndsAtOnceWithItsOwnExitCode) {
    GameFolder folder;
    folder.AddStubBuilds();
    folder.UseLauncherProgram(harness::BuildOutputPath(SKV_LAUNCHER_WITHOUT_DIALOG_UNIX_PATH));
    harness::PrepareStubEnvironment(folder);
    RunResult run = harness::RunLauncher(folder, L"-mce", LauncherTimeoutMs);
    ASSERT_TRUE(run.Ended) << "the launcher waited without a window";
    EXPECT_EQ(run.ExitCode, NoWindowExitCode);
    ExpectNothingStarted(folder);
}

}  // namespace
