// The four texts of the choice window in the player's language.
#pragma once

#include <windows.h>

#include <stdint.h>

// Capacity of each text field in UTF-16 units, terminator included.
const int LauncherTextCapacity = 512;

class LauncherTexts {
public:
    // Fills the four fields with the English texts.
    LauncherTexts();

    // Overwrites all four fields with the texts of the block that `language` picks
    // (0: the user's default language). Always true.
    bool SelectLanguageTexts(uint16_t language);

    // Selects the texts for `language` (only its low 16 bits count), then sets the
    // window's caption and the labels of controls 1000, 1001 and 1002.
    void ApplyLauncherTexts(HWND window, int32_t language);

    wchar_t CaptionText[LauncherTextCapacity];
    wchar_t DirectX9ButtonText[LauncherTextCapacity];
    wchar_t DirectX10ButtonText[LauncherTextCapacity];
    wchar_t CloseButtonText[LauncherTextCapacity];

private:
    // The constructor's work: the English texts, field by field.
    void InitLauncherTexts();
};

// The same four texts for one language; a block copies into LauncherTexts field by field.
struct LanguageTextBlock {
    wchar_t CaptionText[LauncherTextCapacity];
    wchar_t DirectX9ButtonText[LauncherTextCapacity];
    wchar_t DirectX10ButtonText[LauncherTextCapacity];
    wchar_t CloseButtonText[LauncherTextCapacity];
};

// Blocks in this order: English, French, German, Italian, Japanese, Korean, Spanish,
// Polish, Russian. Block 0 holds the constructor's English texts.
const int LanguageTextBlockCount = 9;
extern const LanguageTextBlock LanguageTextTable[LanguageTextBlockCount];

// The block for a Windows language identifier, by its primary language (low ten bits);
// every primary language without a block of its own gives English, block 0.
int ChooseLanguageTextBlock(uint16_t language);
