// The settings reader over real files in a scratch folder.
#include <gtest/gtest.h>
#include <windows.h>

#include <stdint.h>
#include <string>

#include "launcher_harness.h"
#include "settings.h"

namespace {

// Checks how the bytes of SKVLauncher.cfg become values in the global LauncherSettings, and how a
// file is cut into pieces. ReadLauncherSettings takes no path, so the fixture makes a fresh game
// folder the current directory before each of its tests and goes back afterwards. The global
// outlives every test, so most tests first load it with values that differ from the expected ones.
// The last test works without the fixture: it hands ReadSettingsPiece a file that it opened
// itself.
class SettingsFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        wchar_t previous[MAX_PATH];
        GetCurrentDirectoryW(MAX_PATH, previous);
        // The buffer is local to SetUp, so the path is copied into a member for TearDown.
        previous_ = previous;
        SetCurrentDirectoryW(folder_.Path().c_str());
    }
    // Runs before folder_ is destroyed. Windows does not remove a directory that is a process's
    // current directory, so the test must leave it first.
    void TearDown() override { SetCurrentDirectoryW(previous_.c_str()); }

    bool ReadWith(const std::string& bytes) {
        folder_.WriteSettings(bytes);
        return ReadLauncherSettings();
    }

    harness::GameFolder folder_;
    std::wstring previous_;
};

// The bytes are a std::string with its own length, so a case can hold NULs.
struct SettingsCase {
    const char* what;
    std::string bytes;
    int32_t silent, defaultBuild, language;
};

std::string Repeat(char c, size_t count) { return std::string(count, c); }

TEST_F(SettingsFileTest, NoFileGivesFalseAndDefaults) {
    // No value here equals its default, so a reader that returned false without resetting the
    // record would be caught.
    LauncherSettings = {7, 7, 7, 0};
    EXPECT_FALSE(ReadLauncherSettings());
    EXPECT_EQ(LauncherSettings.SILENT, 0);
    EXPECT_EQ(LauncherSettings.DEFAULT, 0);
    EXPECT_EQ(LauncherSettings.LANGUAGE, 0);
    EXPECT_EQ(LauncherSettings.ReturnOnClose, 1);
}

TEST_F(SettingsFileTest, FileLockedAgainstReadingGivesFalseAndDefaults) {
    folder_.WriteSettings("SILENT=1\n");
    // Share mode 0 makes every further open of the file fail while this handle lives, even from
    // the same process.
    HANDLE lock = CreateFileW(folder_.File(L"SKVLauncher.cfg").c_str(), GENERIC_READ, 0, nullptr,
                              OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(lock, INVALID_HANDLE_VALUE);
    EXPECT_FALSE(ReadLauncherSettings());
    // The file says SILENT=1, so 0 shows that nothing was taken from it.
    EXPECT_EQ(LauncherSettings.SILENT, 0);
    EXPECT_EQ(LauncherSettings.ReturnOnClose, 1);
    // An open handle without delete sharing would keep the fixture from removing the file.
    CloseHandle(lock);
}

TEST_F(SettingsFileTest, ReadsEachFileAsTheLineRulesSay) {
    // The explicit length 20 keeps the embedded NULs. The escape \000 takes three octal digits, so
    // the 1 after it stays a character.
    const std::string utf16 = std::string("\xFF\xFE", 2) + std::string("S\0I\0L\0E\0N\0T\0=\0001\0\r\0\n\0", 20);
    // A piece holds at most 255 characters. "LANGUAGE=" takes 9, so 244 zeros and the 7 make 254
    // and the LF still fits; with 245 zeros the LF falls into the next piece; with 246 the 7 does
    // too, and the value read is 0. Literals are split after \x1a and \xA0 where a following hex
    // digit would join the escape.
    const SettingsCase cases[] = {
        {"empty file", "", 0, 0, 0},
        {"LF lines", "SILENT=1\nDEFAULT=1\nLANGUAGE=9\n", 1, 1, 9},
        {"CR LF lines", "SILENT=1\r\nDEFAULT=1\r\nLANGUAGE=9\r\n", 1, 1, 9},
        {"empty lines of both kinds, last line without LF", "\n\r\nSILENT=1\n\r\nLANGUAGE=1049", 1, 0, 1049},
        {"blank before the =", "SILENT =1\n", 0, 0, 0},
        {"tab before the =", "SILENT\t=1\n", 0, 0, 0},
        {"blank before the key", " SILENT=1\n", 0, 0, 0},
        {"key in lower case", "silent=1\n", 0, 0, 0},
        {"blank after the = is skipped", "SILENT= 1\n", 1, 0, 0},
        {"digits then letters", "DEFAULT=1abc\n", 0, 1, 0},
        {"letters alone", "DEFAULT=abc\n", 0, 0, 0},
        {"nothing after the =", "LANGUAGE=\n", 0, 0, 0},
        {"leading minus", "SILENT=-1\nDEFAULT=-7\n", -1, -7, 0},
        {"leading plus", "LANGUAGE=+1041\n", 0, 0, 1041},
        {"hexadecimal stops at the x", "LANGUAGE=0x411\n", 0, 0, 0},
        {"second = begins the value", "LANGUAGE==7\n", 0, 0, 0},
        {"later line wins", "DEFAULT=1\nDEFAULT=2\n", 0, 2, 0},
        {"later line that is no number wins", "DEFAULT=1\nDEFAULT=x\n", 0, 0, 0},
        {"remark lines are passed over", "# SILENT=1\n[launcher]\nLANGUAGE=7\n", 0, 0, 7},
        {"line of blanks", "     \nDEFAULT=1\n", 0, 1, 0},
        {"254 characters and LF are one piece",
         "LANGUAGE=" + Repeat('0', 244) + "7\n", 0, 0, 7},
        {"255 characters and LF: the LF alone is passed over",
         "LANGUAGE=" + Repeat('0', 245) + "7\nDEFAULT=1\n", 0, 1, 7},
        {"the 256th character begins a new piece",
         "LANGUAGE=" + Repeat('0', 246) + "7\n", 0, 0, 0},
        {"what follows the first 255 characters is a line of its own",
         Repeat('x', 255) + "SILENT=1\n", 1, 0, 0},
        {"CR LF split by the piece limit still folds",
         Repeat('x', 255) + "\r\nSILENT=1\n", 1, 0, 0},
        {"UTF-8 byte-order mark spoils the first key only",
         "\xEF\xBB\xBFSILENT=1\nDEFAULT=1\n", 0, 1, 0},
        {"UTF-16 gives no setting", utf16, 0, 0, 0},
        {"byte 26 ends the text", "SILENT=1\n\x1a" "DEFAULT=1\n", 1, 0, 0},
        {"byte 26 inside a line", "DEFAULT=1\x1a" "5\nSILENT=3\n", 0, 1, 0},
        {"a lone CR is an ordinary character", "SILENT=1\rDEFAULT=1\n", 1, 0, 0},
        {"CR CR LF leaves one CR in the value", "SILENT=1\r\r\nDEFAULT=1\n", 1, 1, 0},
        {"NUL ends the text of a piece, not the piece",
         std::string("DEFAULT=1\0SILENT=1\nSILENT=2\n", 28), 2, 1, 0},
        {"NUL inside the key", std::string("SIL\0ENT=1\n", 10), 0, 0, 0},
        {"byte 160 is no white space", "LANGUAGE=\xA0" "5\n", 0, 0, 0},
        {"high bytes around a key", "\xC4SILENT=1\nLANGUAGE=7\xE9\n", 0, 0, 7},
        {"largest value", "LANGUAGE=2147483647\n", 0, 0, INT32_MAX},
        {"smallest value", "LANGUAGE=-2147483648\n", 0, 0, INT32_MIN},
        {"beyond the range clamps high", "LANGUAGE=2147483648\nDEFAULT=99999999999999999999\n",
         0, INT32_MAX, INT32_MAX},
        {"beyond the range clamps low", "LANGUAGE=-2147483649\n", 0, 0, INT32_MIN},
        {"many leading zeros", "LANGUAGE=00000000000000000000000001049\n", 0, 0, 1049},
    };
    for (const SettingsCase& c : cases) {
        SCOPED_TRACE(c.what);
        // Reset for each case, so that a value left by the case before cannot pass for a freshly
        // read one.
        LauncherSettings = {5, 5, 5, 0};
        // True means that the file could be read, not that a setting was found: the empty file
        // gives true as well.
        EXPECT_TRUE(ReadWith(c.bytes));
        EXPECT_EQ(LauncherSettings.SILENT, c.silent);
        EXPECT_EQ(LauncherSettings.DEFAULT, c.defaultBuild);
        EXPECT_EQ(LauncherSettings.LANGUAGE, c.language);
        EXPECT_EQ(LauncherSettings.ReturnOnClose, 1);
    }
}

TEST_F(SettingsFileTest, LongLinesAndRandomBytesAreReadToTheEnd) {
    std::string random;
    // A fixed seed gives the same bytes in every run, so a failure can be repeated.
    uint32_t state = 12345;
    for (int i = 0; i < 200000; ++i) {
        state = state * 1103515245u + 12345u;
        char byte = char(state >> 24);
        // Byte 26 ends the text, so one among the random bytes would hide the LANGUAGE line at the
        // end.
        random += byte == 26 ? 'z' : byte;
    }
    LauncherSettings = {};
    // 1048576 characters without LF make 4112 full pieces and a rest of 16, which the LF closes,
    // so DEFAULT starts a new piece.
    EXPECT_TRUE(ReadWith(Repeat('A', 1 << 20) + "\nDEFAULT=1\n"));
    EXPECT_EQ(LauncherSettings.DEFAULT, 1);
    EXPECT_TRUE(ReadWith(random + "\nLANGUAGE=1045\n"));
    EXPECT_EQ(LauncherSettings.LANGUAGE, 1045);
}

TEST(SettingsPieceTest, PiecesEndAtLineFeedAndAtTheCapacity) {
    harness::GameFolder folder;
    const std::wstring path = folder.File(L"pieces.txt");
    harness::WriteFileBytes(path, Repeat('a', 300) + "\r\nb\r");
    // Binary mode hands over CR LF unchanged, so the folding seen below is done by
    // ReadSettingsPiece.
    FILE* file = _wfopen(path.c_str(), L"rb");
    ASSERT_NE(file, nullptr);
    wchar_t line[SettingsLineCapacity];
    ASSERT_TRUE(ReadSettingsPiece(file, line));
    EXPECT_EQ(std::wstring(line), std::wstring(255, L'a'));
    ASSERT_TRUE(ReadSettingsPiece(file, line));
    // 300 - 255 leaves 45 characters, and CR LF arrives as a single LF.
    EXPECT_EQ(std::wstring(line), std::wstring(45, L'a') + L"\n");
    ASSERT_TRUE(ReadSettingsPiece(file, line));
    EXPECT_EQ(std::wstring(line), L"b\r");
    EXPECT_FALSE(ReadSettingsPiece(file, line));
    // The buffer still held "b\r", so the failing call must have emptied it.
    EXPECT_EQ(line[0], 0);
    fclose(file);
}

}  // namespace
