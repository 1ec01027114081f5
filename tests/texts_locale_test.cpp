// LANGUAGE 0 and its other spellings follow the user's default language. Wine takes that
// from the locale of the wine command, so CTest runs this program once per locale, with
// SKV_EXPECTED_USER_LANGUAGE (the identifier the locale gives) and SKV_EXPECTED_BLOCK.
#include <gtest/gtest.h>
#include <windows.h>

#include <stdint.h>
#include <stdlib.h>
#include <wchar.h>

#include <string>

#include "texts.h"

namespace {

int RequiredNumber(const char* name) {
    const char* value = getenv(name);
    if (value == nullptr) {
        ADD_FAILURE() << name << " is not set: run this program through its CTest entries";
        return -1;
    }
    return atoi(value);
}

void ExpectRecordHoldsBlock(const LauncherTexts& texts, int block) {
    const LanguageTextBlock& expected = LanguageTextTable[block];
    EXPECT_STREQ(texts.CaptionText, expected.CaptionText);
    EXPECT_STREQ(texts.DirectX9ButtonText, expected.DirectX9ButtonText);
    EXPECT_STREQ(texts.DirectX10ButtonText, expected.DirectX10ButtonText);
    EXPECT_STREQ(texts.CloseButtonText, expected.CloseButtonText);
}

// Leaves the record on a block that is neither the expected one nor English, so a
// selection that copied nothing, or copied English, shows.
void HoldAnotherLanguage(LauncherTexts& texts, int expectedBlock) {
    texts.SelectLanguageTexts(expectedBlock == 3 ? 1045 : 1040);  // Polish or Italian
}

class UserDefaultLanguageTest : public ::testing::Test {
protected:
    void SetUp() override {
        expectedLanguage_ = RequiredNumber("SKV_EXPECTED_USER_LANGUAGE");
        expectedBlock_ = RequiredNumber("SKV_EXPECTED_BLOCK");
        ASSERT_GE(expectedBlock_, 0);
        ASSERT_LT(expectedBlock_, LanguageTextBlockCount);
        // A locale that did not reach Wine must fail here, not pass by luck.
        ASSERT_EQ(GetUserDefaultLangID(), expectedLanguage_)
            << "the user's default language is not the one this run's locale (LC_ALL="
            << (getenv("LC_ALL") ? getenv("LC_ALL") : "unset") << ") gives";
    }
    int expectedLanguage_ = -1;
    int expectedBlock_ = -1;
};

TEST_F(UserDefaultLanguageTest, IdentifierZeroSelectsTheUserDefault) {
    LauncherTexts texts;
    HoldAnotherLanguage(texts, expectedBlock_);
    EXPECT_TRUE(texts.SelectLanguageTexts(0));
    ExpectRecordHoldsBlock(texts, expectedBlock_);
}

TEST_F(UserDefaultLanguageTest, EverySettingWithZeroLow16BitsSelectsTheUserDefault) {
    const int32_t settings[] = {0, 65536, 3 * 65536, -65536, INT32_MIN};
    LauncherTexts texts;
    for (int32_t setting : settings) {
        SCOPED_TRACE(setting);
        HoldAnotherLanguage(texts, expectedBlock_);
        texts.ApplyLauncherTexts(nullptr, setting);
        ExpectRecordHoldsBlock(texts, expectedBlock_);
    }
}

TEST_F(UserDefaultLanguageTest, OtherSettingsIgnoreTheUserDefault) {
    // 1024 has primary 0 but is not 0; -1 has primary 1023; 1033 is English itself.
    const int32_t settings[] = {1024, -1, 1033};
    LauncherTexts texts;
    for (int32_t setting : settings) {
        SCOPED_TRACE(setting);
        HoldAnotherLanguage(texts, expectedBlock_);
        texts.ApplyLauncherTexts(nullptr, setting);
        ExpectRecordHoldsBlock(texts, 0);
    }
}

}  // namespace
