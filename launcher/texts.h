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
};
