// ApplyLauncherTexts on a real top-level window with real buttons, read back through
// the window manager. The window and button procedures log every caption they are
// given, so the order of the settings shows too.
#include <gtest/gtest.h>
#include <windows.h>

#include <stdint.h>

#include <string>
#include <vector>

#include "texts.h"

namespace {

// Drives LauncherTexts against windows that belong to the test process and takes the expected
// strings from LanguageTextTable, so the tests pin which block is used and where its texts go, not
// the wording. The fixture gives each test a fresh window, the test adds the buttons it wants,
// then applies a language and reads the controls back. The log, the saved button procedure and the
// hook are globals, since a window procedure is handed no fixture pointer.
const wchar_t TestWindowClass[] = L"SKVTextsTestWindow";
const wchar_t TemplateCaption[] = L"caption from the template";
const wchar_t TemplateLabel[] = L"label from the template";
const int NoControl = 0;  // stands for the window itself in the log

struct SetText {
    int control;
    std::wstring text;
    bool operator==(const SetText& other) const { return control == other.control && text == other.text; }
};

// Entries stand in the order the messages arrive, from the window and its buttons alike. The log
// outlives a test, so AddButtons empties it before any texts are applied.
std::vector<SetText> SetTextLog;
WNDPROC ButtonProcedure = nullptr;
// Runs inside a button's WM_SETTEXT, before the button takes the text.
void (*OnButtonText)(HWND button) = nullptr;

// GoogleTest finds this by argument-dependent lookup when it prints a log that does not match. It
// gives the length of the text, as a narrow stream has no output for a wide string.
void PrintTo(const SetText& entry, std::ostream* out) {
    *out << "control " << entry.control << " text of " << entry.text.size() << " units";
}

LRESULT CALLBACK TestWindowProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_SETTEXT) SetTextLog.push_back({NoControl, reinterpret_cast<const wchar_t*>(lParam)});
    return DefWindowProcW(window, message, wParam, lParam);
}

LRESULT CALLBACK LoggingButtonProcedure(HWND button, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_SETTEXT) {
        // The log keeps its own copy, because the pointer in lParam need only stay good while the
        // message is handled.
        SetTextLog.push_back({GetDlgCtrlID(button), reinterpret_cast<const wchar_t*>(lParam)});
        if (OnButtonText != nullptr) OnButtonText(button);
    }
    // Without this call the button would never store its label, and ControlText would go on
    // reading the template's.
    return CallWindowProcW(ButtonProcedure, button, message, wParam, lParam);
}

std::wstring TextOf(HWND window) {
    wchar_t text[LauncherTextCapacity] = {};
    // The capacity counts the terminator, so at most LauncherTextCapacity - 1 units come back.
    GetWindowTextW(window, text, LauncherTextCapacity);
    return text;
}

class TextsWindowTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // Registered once for the suite, as a second registration under the same name would fail.
        WNDCLASSEXW windowClass = {};
        windowClass.cbSize = sizeof windowClass;
        windowClass.lpfnWndProc = TestWindowProcedure;
        windowClass.hInstance = GetModuleHandleW(nullptr);
        windowClass.lpszClassName = TestWindowClass;
        RegisterClassExW(&windowClass);
    }

    void SetUp() override {
        window_ = CreateWindowExW(0, TestWindowClass, TemplateCaption, WS_OVERLAPPEDWINDOW, 0, 0, 400, 300,
                                  nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
        ASSERT_NE(window_, nullptr) << "error " << GetLastError();
    }

    void TearDown() override {
        OnButtonText = nullptr;
        // Destroying the window destroys its child buttons too, so no test has to remove them.
        if (window_ != nullptr) DestroyWindow(window_);
    }

    // Static, so that a hook without captures can call it with just a window. The number sets the
    // height: 1000 lands at y 10, 1001 at 50, 1002 at 90.
    static HWND AddButton(HWND window, int control) {
        HWND button = CreateWindowExW(0, L"BUTTON", TemplateLabel, WS_CHILD | WS_VISIBLE | BS_PUSHBUTTON, 10,
                                      10 + 40 * (control - 1000), 300, 30, window,
                                      reinterpret_cast<HMENU>(INT_PTR(control)), GetModuleHandleW(nullptr),
                                      nullptr);
        EXPECT_NE(button, nullptr) << "error " << GetLastError();
        WNDPROC previous = reinterpret_cast<WNDPROC>(
            SetWindowLongPtrW(button, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(LoggingButtonProcedure)));
        // New buttons all start with the procedure of the BUTTON class, so the first one saved
        // serves for every later button.
        if (ButtonProcedure == nullptr) ButtonProcedure = previous;
        return button;
    }

    void AddButtons(std::initializer_list<int> controls) {
        for (int control : controls) AddButton(window_, control);
        SetTextLog.clear();
    }

    std::wstring ControlText(int control) { return TextOf(GetDlgItem(window_, control)); }

    HWND window_ = nullptr;
};

TEST_F(TextsWindowTest, SetsTheCaptionThenEachLabelInTheChosenLanguage) {
    struct Case {
        int32_t language;
        int block;
    } cases[] = {{1033, 0}, {1031, 2}, {1041, 4}, {1042, 5}, {1049, 8}, {3082, 6}, {-1, 0}};
    // The same three buttons serve all the languages, so each case has to overwrite the texts of
    // the one before. The last, -1, follows block 6 and expects block 0, the one 1033 uses.
    AddButtons({1000, 1001, 1002});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.language);
        SetTextLog.clear();
        LauncherTexts texts;
        texts.ApplyLauncherTexts(window_, c.language);

        const LanguageTextBlock& block = LanguageTextTable[c.block];
        EXPECT_EQ(TextOf(window_), block.CaptionText);
        EXPECT_EQ(ControlText(1000), block.DirectX9ButtonText);
        EXPECT_EQ(ControlText(1001), block.DirectX10ButtonText);
        EXPECT_EQ(ControlText(1002), block.CloseButtonText);
        const std::vector<SetText> expectedOrder = {{NoControl, block.CaptionText},
                                                    {1000, block.DirectX9ButtonText},
                                                    {1001, block.DirectX10ButtonText},
                                                    {1002, block.CloseButtonText}};
        EXPECT_EQ(SetTextLog, expectedOrder);
    }
}

TEST_F(TextsWindowTest, WindowWithoutTheDirectX10ButtonStillGetsTheOtherTexts) {
    AddButtons({1000, 1002});
    LauncherTexts texts;
    texts.ApplyLauncherTexts(window_, 1049);

    const LanguageTextBlock& russian = LanguageTextTable[8];
    EXPECT_EQ(TextOf(window_), russian.CaptionText);
    EXPECT_EQ(ControlText(1000), russian.DirectX9ButtonText);
    EXPECT_EQ(GetDlgItem(window_, 1001), nullptr);
    EXPECT_EQ(ControlText(1002), russian.CloseButtonText);
    // One entry for the caption and one each for 1000 and 1002.
    EXPECT_EQ(SetTextLog.size(), 3u);
    // The text is still loaded into the object although no control is there to take it.
    EXPECT_STREQ(texts.DirectX10ButtonText, russian.DirectX10ButtonText);
}

TEST_F(TextsWindowTest, LooksEachButtonUpOnlyWhenItsTurnComes) {
    AddButtons({1000, 1001, 1002});
    // While button 1000 takes its label, button 1001 is replaced by a new one with the
    // same number: a lookup made before that moment would miss the new button.
    OnButtonText = [](HWND button) {
        if (GetDlgCtrlID(button) != 1000) return;
        // Cleared first, so the replacement happens once.
        OnButtonText = nullptr;
        HWND window = GetParent(button);
        DestroyWindow(GetDlgItem(window, 1001));
        AddButton(window, 1001);
    };
    LauncherTexts texts;
    texts.ApplyLauncherTexts(window_, 1036);

    const LanguageTextBlock& french = LanguageTextTable[1];
    // A handle fetched before the swap would belong to the destroyed button, and the new one would
    // still show TemplateLabel.
    EXPECT_EQ(ControlText(1001), french.DirectX10ButtonText);
    EXPECT_EQ(ControlText(1002), french.CloseButtonText);
}

}  // namespace
