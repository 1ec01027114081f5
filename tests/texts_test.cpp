// The language text table, the choice of block and the copy into a LauncherTexts record,
// with no window involved.
#include <gtest/gtest.h>
#include <windows.h>

#include <stdint.h>
#include <string.h>
#include <wchar.h>

#include <initializer_list>
#include <new>
#include <string>
#include <vector>

#include "texts.h"

namespace {

// The expected texts are spelled in ASCII and numbered UTF-16 units, never in wide
// literals, so they do not depend on how the compiler encodes the table's literals.
std::wstring Ascii(const char* text) {
    std::wstring out;
    // Widens one char to one unit, which is right for ASCII only; other characters have to go
    // through Units.
    for (; *text; ++text) out += wchar_t(*text);
    return out;
}

std::wstring Units(std::initializer_list<unsigned> units) {
    std::wstring out;
    // Each number becomes one unit, so a character beyond 0xFFFF would have to be given as two
    // surrogates.
    for (unsigned unit : units) out += wchar_t(unit);
    return out;
}

// Holds no caption, because the caption is the same in every language.
struct ExpectedTexts {
    const char* language;
    std::wstring directX9, directX10, close;
};

const char ExpectedCaption[] = "SKARNVEIL LAUNCHER";

// Indexed by block number.
std::vector<ExpectedTexts> ExpectedTable() {
    // Follows "Version" directly, while the Korean ending below begins with a blank of its own,
    // 0x0020.
    const std::wstring japaneseStart = Units({0x3092, 0x8D77, 0x52D5});
    const std::wstring koreanStart = Units({0x0020, 0xB97C, 0x0020, 0xAE30, 0xB3D9});
    // Ends in a one-letter word after a blank; the blank before SKARNVEIL comes from the ASCII
    // part joined to it.
    const std::wstring russianPlay = Units({0x0418, 0x0433, 0x0440, 0x0430, 0x0442, 0x044C, 0x0020, 0x0432});
    const std::wstring russianVersion = Units({0x0412, 0x0435, 0x0440, 0x0441, 0x0438, 0x044F});
    return {
        {"English", Ascii("Run SKARNVEIL DirectX9 Version"), Ascii("Run SKARNVEIL DirectX10 Version"),
         Ascii("Close")},
        {"French", Ascii("Lancer SKARNVEIL Version DirectX9"), Ascii("Lancer SKARNVEIL Version DirectX10"),
         Ascii("Fermer")},
        {"German", Ascii("SKARNVEIL DirectX9 Version starten"), Ascii("SKARNVEIL DirectX10 Version starten"),
         Ascii("Schlie") + Units({0x00DF}) + Ascii("en")},
        {"Italian", Ascii("Avvia SKARNVEIL Versione DirectX9"), Ascii("Avvia SKARNVEIL Versione DirectX10"),
         Ascii("Chiudi")},
        {"Japanese", Ascii("SKARNVEIL DirectX9 Version") + japaneseStart,
         Ascii("SKARNVEIL DirectX10 Version") + japaneseStart, Units({0x7D42, 0x4E86})},
        {"Korean", Ascii("SKARNVEIL DirectX9 Version") + koreanStart,
         Ascii("SKARNVEIL DirectX10 Version") + koreanStart, Units({0xC885, 0xB8CC})},
        {"Spanish", Ascii("Lanzar SKARNVEIL Versi") + Units({0x00F3}) + Ascii("n DirectX9"),
         Ascii("Lanzar SKARNVEIL Versi") + Units({0x00F3}) + Ascii("n DirectX10"), Ascii("Cerrar")},
        {"Polish", Ascii("Uruchom SKARNVEIL Wersja DirectX9"), Ascii("Uruchom SKARNVEIL Wersja DirectX10"),
         Ascii("Zamknij")},
        {"Russian", russianPlay + Ascii(" SKARNVEIL ") + russianVersion + Ascii(" DirectX9"),
         russianPlay + Ascii(" SKARNVEIL ") + russianVersion + Ascii(" DirectX10"),
         Units({0x0417, 0x0430, 0x043A, 0x0440, 0x044B, 0x0442, 0x044C})},
    };
}

// The text of a field up to its terminator; a field without one fails the test.
std::wstring FieldText(const wchar_t (&field)[LauncherTextCapacity]) {
    // Looks at no more than the field's own units, so a field without terminator gives the
    // capacity itself as length instead of a read into the next field.
    size_t length = wcsnlen(field, LauncherTextCapacity);
    // EXPECT rather than ASSERT, since a fatal assertion can only stand in a function that returns
    // void.
    EXPECT_LT(length, size_t(LauncherTextCapacity)) << "field without terminator";
    return std::wstring(field, length);
}

void ExpectRecordHoldsBlock(const LauncherTexts& texts, int block) {
    // The block number is used as an index unchecked, so callers must pass 0 to 8.
    const ExpectedTexts expected = ExpectedTable()[block];
    SCOPED_TRACE(expected.language);
    EXPECT_EQ(FieldText(texts.CaptionText), Ascii(ExpectedCaption));
    EXPECT_EQ(FieldText(texts.DirectX9ButtonText), expected.directX9);
    EXPECT_EQ(FieldText(texts.DirectX10ButtonText), expected.directX10);
    EXPECT_EQ(FieldText(texts.CloseButtonText), expected.close);
}

// A record whose fields hold no terminator at all, so that a field the selection
// forgot cannot pass for a copied one.
struct ScribbledTexts {
    ScribbledTexts() {
        memset(storage, 0xFF, sizeof storage);
        // The constructor fills in the English texts, so Scribble has to run after it; the other
        // way round, English would stand in the fields before any selection.
        texts = new (storage) LauncherTexts;
        Scribble();
    }
    void Scribble() {
        for (wchar_t* field : {texts->CaptionText, texts->DirectX9ButtonText, texts->DirectX10ButtonText,
                               texts->CloseButtonText}) {
            // Overwrites the last unit too. One zero left there would end the text and hide a
            // field that was never copied.
            wmemset(field, L'#', LauncherTextCapacity);
        }
    }
    // A plain byte array has alignment 1, so the record's own alignment must be asked for.
    alignas(LauncherTexts) unsigned char storage[sizeof(LauncherTexts)];
    // Points into this object's own storage, so a copy of the struct would still refer to the
    // original's record.
    LauncherTexts* texts;
};

TEST(LanguageTextTableTest, HoldsEveryTextUnitForUnitWithZerosBehind) {
    const std::vector<ExpectedTexts> expected = ExpectedTable();
    // Fatal, because the loop indexes the expected table by block number and a shorter table would
    // be read past its end.
    ASSERT_EQ(expected.size(), size_t(LanguageTextBlockCount));
    for (int block = 0; block < LanguageTextBlockCount; ++block) {
        SCOPED_TRACE(expected[block].language);
        const LanguageTextBlock& texts = LanguageTextTable[block];
        EXPECT_EQ(FieldText(texts.CaptionText), Ascii(ExpectedCaption));
        EXPECT_EQ(FieldText(texts.DirectX9ButtonText), expected[block].directX9);
        EXPECT_EQ(FieldText(texts.DirectX10ButtonText), expected[block].directX10);
        EXPECT_EQ(FieldText(texts.CloseButtonText), expected[block].close);
        for (const wchar_t* field : {texts.CaptionText, texts.DirectX9ButtonText, texts.DirectX10ButtonText,
                                     texts.CloseButtonText}) {
            // Starts at the terminator and runs to the end of the field. The caption has 18 units,
            // so units 18 and up must all be zero, not only the first of them.
            for (size_t unit = wcsnlen(field, LauncherTextCapacity); unit < size_t(LauncherTextCapacity); ++unit) {
                ASSERT_EQ(field[unit], 0) << "unit " << unit << " behind the text";
            }
        }
    }
}

TEST(LauncherTextsTest, NewRecordHoldsTheEnglishTexts) {
    unsigned char storage[sizeof(LauncherTexts)];
    // Filled with 0xFF beforehand, so that the texts and their terminators can only come from the
    // constructor and not from memory that happened to be zero.
    memset(storage, 0xFF, sizeof storage);
    LauncherTexts* texts = new (storage) LauncherTexts;
    ExpectRecordHoldsBlock(*texts, 0);
    // An object built with placement new is not destroyed by itself when its storage goes.
    texts->~LauncherTexts();
}

struct BlockCase {
    uint16_t language;
    int block;
};

TEST(ChooseLanguageTextBlockTest, PicksTheBlockOfTheLanguageOrEnglish) {
    // The low 10 bits of an identifier are the primary language and the 6 above them the
    // sublanguage: 3082 is 3 * 1024 + 10, primary 10, so Spanish and block 6.
    const BlockCase cases[] = {
        {7, 2},     {1031, 2},  {2055, 2},  // German, with and without sublanguage
        {9, 0},     {1033, 0},  {2057, 0},  // English
        {10, 6},    {1034, 6},  {3082, 6},  // Spanish, both sorts
        {12, 1},    {1036, 1},  {3084, 1},  // French
        {1040, 3},  {1041, 4},  {1042, 5},  {1045, 7}, {1049, 8},
        {2052, 0},                          // Chinese: no block of its own
        {1024, 0},                          // primary 0 but not the identifier 0
        {0xFFFF, 0},                        // LANGUAGE -1: primary 1023
    };
    for (const BlockCase& c : cases) {
        EXPECT_EQ(ChooseLanguageTextBlock(c.language), c.block) << "language " << c.language;
    }
}

TEST(ChooseLanguageTextBlockTest, OnlyNinePrimaryLanguagesHaveBlocksWhateverTheSublanguage) {
    // The 10 bits of a primary language give 1024 values, and the zeros stand for block 0,
    // English.
    int blockOfPrimary[1024] = {};  // English unless listed
    blockOfPrimary[LANG_FRENCH] = 1;
    blockOfPrimary[LANG_GERMAN] = 2;
    blockOfPrimary[LANG_ITALIAN] = 3;
    blockOfPrimary[LANG_JAPANESE] = 4;
    blockOfPrimary[LANG_KOREAN] = 5;
    blockOfPrimary[LANG_SPANISH] = 6;
    blockOfPrimary[LANG_POLISH] = 7;
    blockOfPrimary[LANG_RUSSIAN] = 8;
    // The primaries between the listed ones and at both ends, each under several
    // sublanguages: 0-6, 8, 11, 13-15, 19, 20, 22-24 and 26-1023 all give English.
    for (unsigned primary = 0; primary < 1024; ++primary) {
        // 0x3F is the largest sublanguage that 6 bits can hold; with primary 1023 it gives 0xFFFF,
        // so the cast below loses nothing.
        for (unsigned sublanguage : {0u, 1u, 2u, 0x20u, 0x3Fu}) {
            // The shift binds tighter than the |, so sublanguage 2 and primary 7 give 2048 + 7 =
            // 2055. The pair 0 and 0 gives identifier 0, for which this function answers English;
            // following the user's default language shows only through SelectLanguageTexts and
            // ApplyLauncherTexts.
            const uint16_t language = uint16_t(sublanguage << 10 | primary);
            // Fatal, so that a wrong rule reports its first identifier and not up to 5120 of them.
            ASSERT_EQ(ChooseLanguageTextBlock(language), blockOfPrimary[primary]) << "language " << language;
        }
    }
}

TEST(SelectLanguageTextsTest, CopiesTheWholeChosenBlock) {
    // Identifier 0 is left out, since its block depends on the user's default language and so on
    // the machine.
    const BlockCase cases[] = {{1033, 0}, {1036, 1}, {1031, 2}, {1040, 3}, {1041, 4}, {1042, 5},
                               {3082, 6}, {1045, 7}, {1049, 8}, {1024, 0}, {0xFFFF, 0}};
    ScribbledTexts record;
    for (const BlockCase& c : cases) {
        SCOPED_TRACE(c.language);
        // The record serves all cases. Without this, a call that copied nothing could pass on the
        // texts of an earlier case with the same block.
        record.Scribble();
        EXPECT_TRUE(record.texts->SelectLanguageTexts(c.language));
        ExpectRecordHoldsBlock(*record.texts, c.block);
    }
}

TEST(SelectLanguageTextsTest, EnglishFullyReplacesAnyOtherLanguage) {
    const uint16_t others[] = {1036, 1031, 1040, 1041, 1042, 3082, 1045, 1049};
    LauncherTexts texts;
    for (uint16_t other : others) {
        SCOPED_TRACE(other);
        // A new record is already English, so another language must go in first, or the second
        // call would have nothing to replace.
        texts.SelectLanguageTexts(other);
        texts.SelectLanguageTexts(1033);
        ExpectRecordHoldsBlock(texts, 0);
    }
}

TEST(ApplyLauncherTextsTest, WithoutAWindowStillSelectsByTheLow16Bits) {
    // The setting has 32 bits but only the low 16 name the language: 3 * 65536 + 1049 is cut to
    // 1049, Russian, and 0x7FFF0407 to 0x0407, which is 1031, German.
    struct Case {
        int32_t language;
        int block;
    } cases[] = {
        {1049, 8},
        {-1, 0},                      // low 16 bits 65535: primary 1023
        {3 * 65536 + 1049, 8},        // bits above the identifier are dropped
        {-65536 + 1041, 4},
        {int32_t(0x7FFF0407), 2},
        {1024, 0},
    };
    ScribbledTexts record;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.language);
        record.Scribble();
        // The null window means there is no control to put texts on, so the record alone shows the
        // result.
        record.texts->ApplyLauncherTexts(nullptr, c.language);
        ExpectRecordHoldsBlock(*record.texts, c.block);
    }
}

}  // namespace
