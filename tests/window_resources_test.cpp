// The choice window's resources in the built SKVLauncher.exe, read through the
// platform's resource functions: dialog 107, string table block 7, picture 129 and
// the class icons 107 and 108 with their images 1-8.
#include <gtest/gtest.h>
#include <windows.h>

#include <stdint.h>

#include <string>
#include <vector>

#include "launcher_harness.h"

namespace {

// Compares the resources byte for byte with two kinds of expectation: the dialog template and
// string block are built here field by field with Bytes, while the picture and icons are read from
// the artwork files. The fixture maps the program once for the suite, and every lookup goes
// through that one static handle. Languages shows which languages a resource exists in, and Data
// then fetches its bytes under one of them, so a stray copy in another language is noticed as well
// as a wrong byte.
const WORD Japanese = MAKELANGID(LANG_JAPANESE, SUBLANG_JAPANESE_JAPAN);  // 1041
const WORD Neutral = 0;

std::string ArtFile(const char* name) {
    return harness::ReadFileBytes(harness::BuildOutputPath((std::string(SKV_ART_UNIX_DIR) + "/" + name).c_str()));
}

// Reads 16 bits, low byte first; the caller makes sure that at + 1 is inside the string. The casts
// to uint8_t matter where char is signed: a byte 0x80 would otherwise widen to a negative number
// and set all the upper bits.
uint32_t Word(const std::string& bytes, size_t at) {
    return uint8_t(bytes[at]) | uint32_t(uint8_t(bytes[at + 1])) << 8;
}

// Little-endian writer for the expected bytes.
class Bytes {
public:
    Bytes& U8(uint8_t value) { bytes_ += char(value); return *this; }
    Bytes& U16(uint16_t value) { return U8(value & 0xFF).U8(value >> 8); }
    // The low half goes first at each level, so 0x10C800C0 is written as C0 00 C8 10.
    Bytes& U32(uint32_t value) { return U16(value & 0xFFFF).U16(value >> 16); }
    // Zero-terminated, as dialog templates store strings; an empty text is a single zero word.
    Bytes& Text(const wchar_t* text) {
        for (; *text; ++text) U16(uint16_t(*text));
        return U16(0);
    }
    // Length first and no terminator, as string tables store them; an absent string is just a zero
    // length.
    Bytes& Counted(const wchar_t* text) {
        U16(uint16_t(wcslen(text)));
        for (; *text; ++text) U16(uint16_t(*text));
        return *this;
    }
    // Counts from the start of the buffer, so the object must hold the whole template from its
    // first byte.
    Bytes& AlignTo4() {
        while (bytes_.size() % 4) U8(0);
        return *this;
    }
    const std::string& Get() const { return bytes_; }

private:
    std::string bytes_;
};

// Builds an extended dialog template, in which each item must start on a 4-byte boundary. The
// header with its font comes to 86 bytes and is padded to 88. The two items without a title take
// 32 bytes each and the one titled "test" takes 40, which makes 88 + 64 + 40 = 192.
std::string ExpectedDialogTemplate() {
    Bytes dialog;
    dialog.U16(1).U16(0xFFFF).U32(0).U32(0).U32(0x10C800C0).U16(3);
    dialog.U16(0).U16(0).U16(235).U16(175);
    dialog.U16(0).Text(L"SKVLAUNCHER").U16(0);  // no menu, class, empty title
    dialog.U16(9).U16(400).U8(0).U8(128).Text(L"MS UI Gothic").AlignTo4();
    struct Item {
        uint16_t y;
        uint32_t id;
        const wchar_t* title;
    } items[] = {{34, 1000, L""}, {75, 1001, L""}, {115, 1002, L"test"}};
    for (const Item& item : items) {
        dialog.U32(0).U32(0).U32(0x50012000).U16(103).U16(item.y).U16(102).U16(28).U32(item.id);
        // 0xFFFF announces that the window class follows as a number, and 0x0080 is the predefined
        // one for buttons. The closing zero says that the item has no creation data.
        dialog.U16(0xFFFF).U16(0x0080).Text(item.title).U16(0).AlignTo4();
    }
    return dialog.Get();
}

class LauncherResourcesTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // Loaded as data, the program is mapped without running any of its code, yet the resource
        // functions accept the handle. A failed load leaves null, which SetUp reports for each
        // test.
        module_ = LoadLibraryExW(harness::LauncherProgramPath().c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
    }
    static void TearDownTestSuite() {
        if (module_) FreeLibrary(module_);
        module_ = nullptr;
    }
    void SetUp() override { ASSERT_NE(module_, nullptr) << "cannot load the built SKVLauncher.exe"; }

    static std::vector<WORD> Languages(LPCWSTR type, int id) {
        std::vector<WORD> languages;
        // The callback runs before this call returns, so handing it the address of a local vector
        // is sound. A resource that does not exist leaves the vector empty.
        EnumResourceLanguagesW(module_, type, MAKEINTRESOURCEW(id), CollectLanguage,
                               reinterpret_cast<LONG_PTR>(&languages));
        return languages;
    }

    // The resource's bytes under exactly that language; empty when there is none.
    static std::string Data(LPCWSTR type, int id, WORD language) {
        HRSRC found = FindResourceExW(module_, type, MAKEINTRESOURCEW(id), language);
        if (!found) return std::string();
        HGLOBAL loaded = LoadResource(module_, found);
        const char* data = static_cast<const char*>(LockResource(loaded));
        // LockResource points into the mapped module and needs no release; the bytes are copied,
        // so the string does not depend on the mapping.
        return data ? std::string(data, SizeofResource(module_, found)) : std::string();
    }

    static HMODULE module_;

private:
    static BOOL CALLBACK CollectLanguage(HMODULE, LPCWSTR, LPCWSTR, WORD language, LONG_PTR list) {
        reinterpret_cast<std::vector<WORD>*>(list)->push_back(language);
        // TRUE keeps the enumeration going; FALSE would stop it at the first language and hide any
        // others.
        return TRUE;
    }
};

HMODULE LauncherResourcesTest::module_ = nullptr;

TEST_F(LauncherResourcesTest, DialogTemplateIsTheJapaneseOneOnly) {
    EXPECT_EQ(Languages(RT_DIALOG, 107), std::vector<WORD>{Japanese});
    std::string dialog = Data(RT_DIALOG, 107, Japanese);
    // Both sizes must hold before the loop, which indexes the two strings with the same offset.
    ASSERT_EQ(dialog.size(), 192u);
    std::string expected = ExpectedDialogTemplate();
    ASSERT_EQ(expected.size(), 192u);
    for (size_t offset = 0; offset < expected.size(); ++offset) {
        EXPECT_EQ(uint8_t(dialog[offset]), uint8_t(expected[offset])) << "at offset " << offset;
    }
}

TEST_F(LauncherResourcesTest, StringTableHoldsTheCaptionAndTheClassName) {
    // Block 7 holds strings 96 to 111; all but 103 and 109 are absent.
    EXPECT_EQ(Languages(RT_STRING, 7), std::vector<WORD>{Japanese});
    // The 16 strings follow one another without numbers, so the absent ones need their zero
    // lengths to keep 103 and 109 in position. The block is 14 * 2 + 38 + 24 = 90 bytes.
    Bytes block;
    for (int string = 96; string <= 111; ++string) {
        if (string == 103) {
            block.Counted(L"SKARNVEIL LAUNCHER");
        } else if (string == 109) {
            block.Counted(L"SKVLAUNCHER");
        } else {
            block.U16(0);
        }
    }
    EXPECT_EQ(Data(RT_STRING, 7, Japanese), block.Get());

    // What the entry loads: at most 99 characters into its field of 100.
    wchar_t className[100] = L"";
    // The result counts characters without the terminator, hence 11.
    EXPECT_EQ(LoadStringW(module_, 109, className, 100), 11);
    EXPECT_STREQ(className, L"SKVLAUNCHER");
}

TEST_F(LauncherResourcesTest, PictureIsTheArtworkUnderJapaneseOnly) {
    EXPECT_EQ(Languages(RT_BITMAP, 129), std::vector<WORD>{Japanese});
    std::string picture = Data(RT_BITMAP, 129, Japanese);
    EXPECT_EQ(picture.size(), 468042u);
    // Compared inside EXPECT_TRUE, so a mismatch prints the message and not both pictures.
    EXPECT_TRUE(picture == ArtFile("picture129.dib")) << "picture 129 differs from the artwork";
}

TEST_F(LauncherResourcesTest, ClassIconGroupsNameTheirOwnNeutralImages) {
    // In the order of the group entries. Both groups are held against these same four files, so
    // images 1-4 and 5-8 must have equal contents under different numbers.
    const std::string images[] = {ArtFile("icon256.png"), ArtFile("icon48.dib"), ArtFile("icon32.dib"),
                                  ArtFile("icon16.dib")};
    struct Group {
        int id;
        const char* file;
        uint16_t firstImage;
    } groups[] = {{107, "group107.bin", 1}, {108, "group108.bin", 5}};
    for (const Group& group : groups) {
        SCOPED_TRACE(group.id);
        EXPECT_EQ(Languages(RT_GROUP_ICON, group.id), std::vector<WORD>{Neutral});
        std::string bytes = Data(RT_GROUP_ICON, group.id, Neutral);
        // A 6-byte header and four entries of 14 bytes. The size is asserted because the reads
        // below reach up to offset 61.
        ASSERT_EQ(bytes.size(), 62u);
        EXPECT_TRUE(bytes == ArtFile(group.file));
        ASSERT_EQ(Word(bytes, 4), 4u) << "image count";
        // Each 14-byte entry names an image under language 0 of exactly its size, in the
        // order 256 (stored as 0), 48, 32, 16 pixels.
        const uint8_t widths[] = {0, 48, 32, 16};
        for (size_t entry = 0; entry < 4; ++entry) {
            SCOPED_TRACE(entry);
            const size_t at = 6 + 14 * entry;
            EXPECT_EQ(uint8_t(bytes[at]), widths[entry]);
            // The 32-bit size is put together from two words, low half first. For entry 2, at is
            // 34, so the size lies at 42 and the image number at 46.
            const uint32_t imageBytes = Word(bytes, at + 8) | Word(bytes, at + 10) << 16;
            const uint16_t imageId = uint16_t(Word(bytes, at + 12));
            EXPECT_EQ(imageId, group.firstImage + entry);
            std::string image = Data(RT_ICON, imageId, Neutral);
            EXPECT_EQ(image.size(), imageBytes);
            EXPECT_TRUE(image == images[entry]) << "image " << imageId << " differs from its artwork";
        }
    }
    // The class takes its icons from these groups: both must make icons.
    for (int id : {107, 108}) {
        // With no size given, LR_DEFAULTSIZE picks the system's icon size. The icon is not loaded
        // as shared, so the test owns it and destroys it.
        HICON icon = static_cast<HICON>(LoadImageW(module_, MAKEINTRESOURCEW(id), IMAGE_ICON, 0, 0, LR_DEFAULTSIZE));
        EXPECT_NE(icon, nullptr) << "group " << id;
        if (icon) DestroyIcon(icon);
    }
}

}  // namespace
