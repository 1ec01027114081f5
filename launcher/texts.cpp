// The source is UTF-8; the wide literals come out as UTF-16 (checked by the tests).
#include "texts.h"

#include <wchar.h>

#include "resource.h"

// Turns a language identifier into the four texts of the choice window and puts them on the window
// and its three buttons. ApplyLauncherTexts hands the identifier to SelectLanguageTexts, which
// picks a table block through ChooseLanguageTextBlock and copies it into the object's fields; the
// controls are then set from those fields. Blocks are found by position alone, so their order here
// must match the numbers that ChooseLanguageTextBlock returns.
const LanguageTextBlock LanguageTextTable[LanguageTextBlockCount] = {
    {L"SKARNVEIL LAUNCHER", L"Run SKARNVEIL DirectX9 Version", L"Run SKARNVEIL DirectX10 Version",
     L"Close"},
    {L"SKARNVEIL LAUNCHER", L"Lancer SKARNVEIL Version DirectX9", L"Lancer SKARNVEIL Version DirectX10",
     L"Fermer"},
    {L"SKARNVEIL LAUNCHER", L"SKARNVEIL DirectX9 Version starten", L"SKARNVEIL DirectX10 Version starten",
     L"Schließen"},
    {L"SKARNVEIL LAUNCHER", L"Avvia SKARNVEIL Versione DirectX9", L"Avvia SKARNVEIL Versione DirectX10",
     L"Chiudi"},
    {L"SKARNVEIL LAUNCHER", L"SKARNVEIL DirectX9 Versionを起動", L"SKARNVEIL DirectX10 Versionを起動",
     L"終了"},
    {L"SKARNVEIL LAUNCHER", L"SKARNVEIL DirectX9 Version 를 기동", L"SKARNVEIL DirectX10 Version 를 기동",
     L"종료"},
    {L"SKARNVEIL LAUNCHER", L"Lanzar SKARNVEIL Versión DirectX9", L"Lanzar SKARNVEIL Versión DirectX10",
     L"Cerrar"},
    {L"SKARNVEIL LAUNCHER", L"Uruchom SKARNVEIL Wersja DirectX9", L"Uruchom SKARNVEIL Wersja DirectX10",
     L"Zamknij"},
    {L"SKARNVEIL LAUNCHER", L"Играть в SKARNVEIL Версия DirectX9", L"Играть в SKARNVEIL Версия DirectX10",
     L"Закрыть"},
};

int ChooseLanguageTextBlock(uint16_t language) {
    // The sublanguage bits are dropped, so regional variants share a block: 1049 (0x0419) leaves
    // 0x19, LANG_RUSSIAN, block 8.
    switch (PRIMARYLANGID(language)) {
        case LANG_FRENCH: return 1;
        case LANG_GERMAN: return 2;
        case LANG_ITALIAN: return 3;
        case LANG_JAPANESE: return 4;
        case LANG_KOREAN: return 5;
        case LANG_SPANISH: return 6;
        case LANG_POLISH: return 7;
        case LANG_RUSSIAN: return 8;
        // Keeps the result a valid table index for every input, which lets the caller index
        // without a check.
        default: return 0;
    }
}

LauncherTexts::LauncherTexts() { InitLauncherTexts(); }

void LauncherTexts::InitLauncherTexts() {
    // These literals repeat block 0 of the table, so a change to the English wording belongs in
    // both places.
    wcscpy_s(CaptionText, LauncherTextCapacity, L"SKARNVEIL LAUNCHER");
    wcscpy_s(DirectX9ButtonText, LauncherTextCapacity, L"Run SKARNVEIL DirectX9 Version");
    wcscpy_s(DirectX10ButtonText, LauncherTextCapacity, L"Run SKARNVEIL DirectX10 Version");
    wcscpy_s(CloseButtonText, LauncherTextCapacity, L"Close");
}

bool LauncherTexts::SelectLanguageTexts(uint16_t language) {
    // Only an identifier of exactly 0 means "the user's default"; 1024 and the like do not.
    if (language == 0) language = GetUserDefaultLangID();
    const LanguageTextBlock& block = LanguageTextTable[ChooseLanguageTextBlock(language)];
    // Source and target fields have the same capacity, so a terminated text always fits.
    wcscpy_s(CaptionText, LauncherTextCapacity, block.CaptionText);
    wcscpy_s(DirectX9ButtonText, LauncherTextCapacity, block.DirectX9ButtonText);
    wcscpy_s(DirectX10ButtonText, LauncherTextCapacity, block.DirectX10ButtonText);
    wcscpy_s(CloseButtonText, LauncherTextCapacity, block.CloseButtonText);
    return true;
}

// A setting of 65536 has low 16 bits of 0, so it selects the user's default language just as 0
// does.
void LauncherTexts::ApplyLauncherTexts(HWND window, int32_t language) {
    // The setting is 32 bits wide, but a language identifier is its low 16 bits.
    SelectLanguageTexts(static_cast<uint16_t>(language));
    // Nothing is checked: a missing window or control just stays as the template made it.
    SetWindowTextW(window, CaptionText);
    SetWindowTextW(GetDlgItem(window, IDC_DIRECTX9_BUTTON), DirectX9ButtonText);
    SetWindowTextW(GetDlgItem(window, IDC_DIRECTX10_BUTTON), DirectX10ButtonText);
    SetWindowTextW(GetDlgItem(window, IDC_CLOSE_BUTTON), CloseButtonText);
}
