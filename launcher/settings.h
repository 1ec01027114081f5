// The launcher's one configuration file, "SKVLauncher.cfg", and the record it fills.
#pragma once

#include <stdint.h>
#include <stdio.h>

struct LauncherSettingsRecord {
    int32_t SILENT;         // non-zero: start the DEFAULT build at once, without a window
    int32_t DEFAULT;        // 0 DirectX 9 build, 1 DirectX 10 build, anything else no build
    int32_t LANGUAGE;       // language identifier for the texts; 0 = user's default language
    uint8_t ReturnOnClose;  // 1 until a build button is pressed
};

extern LauncherSettingsRecord LauncherSettings;

// Capacity of the line buffer in characters, terminator included.
const int SettingsLineCapacity = 256;

// Sets the defaults, then reads "SKVLauncher.cfg" from the current directory.
// Returns false when the file cannot be opened (the defaults then stand).
bool ReadLauncherSettings();

// Reads the next piece of the settings text from a file opened in binary mode:
// each byte is one character of the same code, CR LF becomes LF, a byte 26 ends the
// text, and a piece ends after a line feed, after SettingsLineCapacity - 1 characters
// or at the end of the text. The piece is zero-terminated in `line`.
// Returns false when nothing was read (end of text or read error).
bool ReadSettingsPiece(FILE* file, wchar_t (&line)[SettingsLineCapacity]);

// Examines one piece as a KEY=VALUE line and stores a recognised value in `settings`.
// The piece's first "=" is overwritten by the terminator.
void ApplySettingsPiece(wchar_t* piece, LauncherSettingsRecord& settings);

// Decimal conversion of a value: leading white space, one optional sign, digits up to
// the first other character. No digits give 0; values beyond the signed 32-bit range
// are clamped to INT32_MIN or INT32_MAX.
int32_t ConvertSettingsValue(const wchar_t* text);
