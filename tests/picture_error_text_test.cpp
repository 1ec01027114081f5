// The text of the picture-failure box for an error code and a language: the system's
// text in that language, the language-neutral text when that language has none, and
// "Error N" when the system has no text for the code at all.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>

#include "window.h"

namespace {

const DWORD German = 1031;
const DWORD English = 1033;
// Under Wine the system holds no message texts in Afrikaans.
const DWORD Afrikaans = 1078;
// No system text exists for either code.
const DWORD CodeWithoutText = 99999;
const DWORD CodeWithoutTextAboveSignedRange = 0xE0000001;

// What the system itself gives for the code in the language; empty when it has no text.
std::wstring SystemText(DWORD code, DWORD language) {
    wchar_t text[PictureErrorTextCapacity] = L"";
    if (FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM, nullptr, code, language, text, PictureErrorTextCapacity,
                       nullptr) == 0) {
        return std::wstring();
    }
    return text;
}

// The formatted text, in a buffer filled beforehand so that a missing terminator shows.
std::wstring Formatted(DWORD code, DWORD language) {
    wchar_t text[PictureErrorTextCapacity];
    for (wchar_t& unit : text) unit = L'#';
    FormatPictureErrorText(code, language, text);
    const size_t length = wcsnlen(text, PictureErrorTextCapacity);
    EXPECT_LT(length, size_t(PictureErrorTextCapacity)) << "no terminator within the buffer";
    return std::wstring(text, length);
}

TEST(PictureErrorTextTest, TheLanguagesTextElseTheNeutralTextElseTheBareCode) {
    const std::wstring neutralText = SystemText(ERROR_RESOURCE_NAME_NOT_FOUND, 0);
    const std::wstring germanText = SystemText(ERROR_RESOURCE_NAME_NOT_FOUND, German);
    // Preconditions that keep the cases apart: German has its own text, Afrikaans none.
    ASSERT_FALSE(neutralText.empty());
    ASSERT_FALSE(germanText.empty());
    ASSERT_NE(germanText, neutralText);
    ASSERT_TRUE(SystemText(ERROR_RESOURCE_NAME_NOT_FOUND, Afrikaans).empty());
    for (DWORD code : {CodeWithoutText, CodeWithoutTextAboveSignedRange}) {
        ASSERT_TRUE(SystemText(code, 0).empty()) << code;
        ASSERT_TRUE(SystemText(code, English).empty()) << code;
    }

    struct Case {
        const char* what;
        DWORD code;
        DWORD language;
        std::wstring expected;
    } cases[] = {
        {"a text in the language", ERROR_RESOURCE_NAME_NOT_FOUND, German, germanText},
        {"no text in the language", ERROR_RESOURCE_NAME_NOT_FOUND, Afrikaans, neutralText},
        {"no text at all", CodeWithoutText, English, L"Error 99999"},
        {"no text, code above the signed range", CodeWithoutTextAboveSignedRange, English, L"Error 3758096385"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(Formatted(c.code, c.language), c.expected);
    }
}

}  // namespace
