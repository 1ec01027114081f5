#include "settings.h"

#include <string.h>
#include <wchar.h>

LauncherSettingsRecord LauncherSettings;

namespace {

const wchar_t SettingsFileName[] = L"SKVLauncher.cfg";
const int EndOfTextByte = 26;  // Ctrl-Z: nothing after it belongs to the text

bool IsValueSpace(wchar_t c) { return c == L' ' || (c >= 9 && c <= 13); }

}  // namespace

int32_t ConvertSettingsValue(const wchar_t* text) {
    while (IsValueSpace(*text)) ++text;
    bool negative = false;
    if (*text == L'+' || *text == L'-') {
        negative = *text == L'-';
        ++text;
    }
    // Accumulate the magnitude as a negative number: INT32_MIN has no positive twin.
    int64_t value = 0;
    for (; *text >= L'0' && *text <= L'9'; ++text) {
        if (value > -(int64_t(1) << 32)) value = value * 10 - (*text - L'0');
    }
    if (!negative) value = -value;
    if (value > INT32_MAX) return INT32_MAX;
    if (value < INT32_MIN) return INT32_MIN;
    return int32_t(value);
}

bool ReadSettingsPiece(FILE* file, wchar_t (&line)[SettingsLineCapacity]) {
    int count = 0;
    while (count < SettingsLineCapacity - 1) {
        int byte = getc(file);
        if (byte == EOF) break;
        if (byte == EndOfTextByte) {
            // Leave the stream at its end so that later reads find nothing either.
            fseek(file, 0, SEEK_END);
            break;
        }
        if (byte == '\r') {
            int next = getc(file);
            if (next == '\n') {
                byte = '\n';
            } else if (next != EOF) {
                ungetc(next, file);
            }
        }
        line[count++] = wchar_t(byte);
        if (byte == '\n') break;
    }
    line[count] = 0;
    return count > 0;
}

void ApplySettingsPiece(wchar_t* piece, LauncherSettingsRecord& settings) {
    if (piece[0] == L'\n') return;
    wchar_t* equals = wcschr(piece, L'=');
    if (!equals) return;
    *equals = 0;
    const wchar_t* value = equals + 1;
    if (wcscmp(piece, L"SILENT") == 0) {
        settings.SILENT = ConvertSettingsValue(value);
    } else if (wcscmp(piece, L"DEFAULT") == 0) {
        settings.DEFAULT = ConvertSettingsValue(value);
    } else if (wcscmp(piece, L"LANGUAGE") == 0) {
        settings.LANGUAGE = ConvertSettingsValue(value);
    }
}

bool ReadLauncherSettings() {
    wchar_t line[SettingsLineCapacity];
    memset(line, 0, sizeof line);
    LauncherSettings.ReturnOnClose = 1;
    LauncherSettings.SILENT = 0;
    LauncherSettings.DEFAULT = 0;
    LauncherSettings.LANGUAGE = 0;

    // Binary mode: the run-time's text mode would turn bytes into characters through
    // the current code page; here every byte is the character of the same code.
    FILE* file = nullptr;
    if (_wfopen_s(&file, SettingsFileName, L"rb") != 0 || !file) return false;
    while (ReadSettingsPiece(file, line)) {
        ApplySettingsPiece(line, LauncherSettings);
    }
    fclose(file);
    return true;
}
