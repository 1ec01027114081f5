// What the operating system reads from the built SKVLauncher.exe, read back through
// the resource and version APIs: the games explorer's documents and thumbnails, the
// application icon in its ten languages, every icon image, the version record and the
// manifest.
#include <gtest/gtest.h>
#include <windows.h>
#include <zlib.h>

#include <stdint.h>
#include <stdlib.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "launcher_harness.h"

namespace {

// Checks the built launcher by reading its resources back and comparing them with source files and
// with tables of expected values written here. LauncherResources maps the program as data and
// hands out copies of resource bytes. The fixtures derive from one that refuses to go on without
// that module, and some of them read documents or icon images ahead for their tests. Small parsers
// for UTF-16 text, icon groups, PNG files and the version record turn the bytes into values to
// compare. The tests stop at a wrong size or count before they index into the data.
const WORD GameLanguages[] = {1024, 1031, 1033, 1034, 1036, 1040, 1041, 1042, 1045, 1049};
const WORD ApplicationIconGroup = 101;

std::wstring SourcePath(const char* relative) {
    return harness::BuildOutputPath((std::string(SKV_SOURCE_UNIX_DIR) + "/" + relative).c_str());
}

std::string SourceFile(const char* relative) { return harness::ReadFileBytes(SourcePath(relative)); }

// The launcher loaded as data only: nothing of it runs.
class LauncherResources {
public:
    // A failed load leaves the module null. The constructor does not report it; the fixture's
    // SetUp does, with the system's error code.
    LauncherResources()
        : module_(LoadLibraryExW(harness::LauncherProgramPath().c_str(), nullptr,
                                 LOAD_LIBRARY_AS_DATAFILE)) {}
    ~LauncherResources() {
        if (module_) FreeLibrary(module_);
    }
    // A copy would free the same module a second time.
    LauncherResources(const LauncherResources&) = delete;
    LauncherResources& operator=(const LauncherResources&) = delete;

    HMODULE Module() const { return module_; }

    // The set travels through the callback's LONG_PTR parameter. It drops duplicates and sorts, so
    // the result does not depend on the order of enumeration; a missing type or name gives an
    // empty set.
    std::set<WORD> Languages(LPCWSTR type, LPCWSTR name) const {
        std::set<WORD> languages;
        EnumResourceLanguagesW(module_, type, name, CollectLanguage, LONG_PTR(&languages));
        return languages;
    }

    // The resource's bytes; `found` tells an empty resource from a missing one.
    std::string Bytes(LPCWSTR type, LPCWSTR name, WORD language, bool* found = nullptr) const {
        HRSRC resource = FindResourceExW(module_, type, name, language);
        // Set before the data is touched, so an empty resource returns an empty string with true
        // and a missing one an empty string with false.
        if (found) *found = resource != nullptr;
        if (!resource) return std::string();
        HGLOBAL loaded = LoadResource(module_, resource);
        const char* data = static_cast<const char*>(LockResource(loaded));
        if (!data) return std::string();
        // The bytes are copied, so the string stays valid after the module is freed. The size
        // comes from the system because resource data may hold zeros and need not end in one.
        return std::string(data, SizeofResource(module_, resource));
    }

    // Every (number, language) pair of a type whose resources are numbered.
    std::vector<std::pair<WORD, WORD>> NumberedEntries(LPCWSTR type) const {
        // Two passes: first the numbers of the type, then the languages of each. Group 101 in ten
        // languages would give ten pairs with the same number.
        std::vector<WORD> numbers;
        EnumResourceNamesW(module_, type, CollectNumber, LONG_PTR(&numbers));
        std::vector<std::pair<WORD, WORD>> entries;
        for (WORD number : numbers) {
            for (WORD language : Languages(type, MAKEINTRESOURCEW(number))) {
                entries.push_back({number, language});
            }
        }
        return entries;
    }

private:
    // TRUE asks for the next entry; FALSE would end the enumeration after the first.
    static BOOL CALLBACK CollectLanguage(HMODULE, LPCWSTR, LPCWSTR, WORD language, LONG_PTR list) {
        reinterpret_cast<std::set<WORD>*>(list)->insert(language);
        return TRUE;
    }
    // A name whose bits above the low 16 are all zero is a number and not a pointer, so it must be
    // tested before anything reads it as text.
    static BOOL CALLBACK CollectNumber(HMODULE, LPCWSTR, LPWSTR name, LONG_PTR list) {
        // A named entry would show up as number 0xFFFF, which no table below expects.
        reinterpret_cast<std::vector<WORD>*>(list)->push_back(
            IS_INTRESOURCE(name) ? WORD(ULONG_PTR(name)) : WORD(0xFFFF));
        return TRUE;
    }

    HMODULE module_;
};

class ExplorerResourcesTest : public ::testing::Test {
protected:
    // A fatal failure here makes gtest skip the test's body. It leaves this function alone,
    // though: a derived SetUp that called it still runs on.
    void SetUp() override { ASSERT_NE(launcher_.Module(), nullptr) << GetLastError(); }
    LauncherResources launcher_;
};

// Kept as a set, so that one equality check finds both a missing language and an extra one.
const std::set<WORD> TheTenLanguages(std::begin(GameLanguages), std::end(GameLanguages));

TEST_F(ExplorerResourcesTest, DefinitionsThumbnailsAndIconGroupExistInExactlyTheTenLanguages) {
    struct Case {
        LPCWSTR type;
        LPCWSTR name;
    } cases[] = {
        {L"DATA", L"__GDF_XML"},
        {L"DATA", L"__GDF_THUMBNAIL"},
        {RT_GROUP_ICON, MAKEINTRESOURCEW(ApplicationIconGroup)},
    };
    for (const Case& c : cases) {
        // For the icon group the name is the number 101 in the form of a pointer. Printing it as
        // text would read from that address.
        SCOPED_TRACE(IS_INTRESOURCE(c.name) ? L"group 101" : c.name);
        EXPECT_EQ(launcher_.Languages(c.type, c.name), TheTenLanguages);
    }
}

// ---- Game definition documents ----

std::vector<std::wstring> SplitAtCrLf(const std::wstring& text) {
    std::vector<std::wstring> lines;
    size_t start = 0;
    for (;;) {
        size_t end = text.find(L"\r\n", start);
        // The text "a", CR, LF, "b" gives "a", then start becomes 3 and "b" follows with no
        // further break. A break at the very end would add an empty last line, so the line count
        // also shows that there is none.
        lines.push_back(text.substr(start, end == std::wstring::npos ? std::wstring::npos : end - start));
        if (end == std::wstring::npos) return lines;
        // Steps over both characters. A CR or LF that stands alone does not split and stays in its
        // line, where the tests look for it.
        start = end + 2;
    }
}

std::wstring Utf16Text(const std::string& bytes) {
    // An odd last byte is dropped by the division, so the caller must check the size. Zeros are
    // kept as characters. Two bytes a character fits Windows, where wchar_t is UTF-16.
    std::wstring text(bytes.size() / 2, L'\0');
    if (!text.empty()) memcpy(&text[0], bytes.data(), text.size() * 2);
    return text;
}

// Language 1024 shares the Japanese text of 1041. The escapes make the expected text independent
// of the encoding in which the compiler reads this source.
std::wstring ExpectedDescription(WORD language) {
    switch (language) {
    case 1024:
    case 1041: return L"SKARNVEIL\u3092\u30D7\u30EC\u30A4\u3057\u307E\u3059\u3002";
    case 1031: return L"SKARNVEIL spielen.";
    case 1033: return L"Play SKARNVEIL.";
    case 1034: return L"Jugar a SKARNVEIL.";
    case 1036: return L"Jouer \u00E0 SKARNVEIL.";
    case 1040: return L"Gioca a SKARNVEIL.";
    case 1042: return L"SKARNVEIL\uB97C \uD50C\uB808\uC774 \uD569\uB2C8\uB2E4.";
    case 1045: return L"Zagraj w SKARNVEIL.";
    case 1049: return L"\u0418\u0433\u0440\u0430\u0442\u044C \u0432 SKARNVEIL.";
    }
    return L"?";
}

// The text between `before` and the next `after` on a line, or "?" when absent.
std::wstring Between(const std::wstring& line, const std::wstring& before, const std::wstring& after) {
    size_t start = line.find(before);
    if (start == std::wstring::npos) return L"?";
    start += before.size();
    // The search for the end begins behind `before`, so an earlier occurrence of `after` on the
    // line does not count. The "?" for a failed search then fails the callers' checks of form,
    // such as the length of 38 or 10.
    size_t end = line.find(after, start);
    return end == std::wstring::npos ? L"?" : line.substr(start, end - start);
}

bool IsUpperHexGuid(const std::wstring& text) {
    // Two braces, 32 digits and four dashes make 38. The length is tested first because front and
    // back need a text that is not empty.
    if (text.size() != 38 || text.front() != L'{' || text.back() != L'}') return false;
    for (size_t i = 1; i < 37; ++i) {
        // Groups of 8, 4, 4, 4 and 12 digits behind the brace at 0 put the dashes at 9, 14, 19 and
        // 24. Lower-case digits are refused.
        bool dash = i == 9 || i == 14 || i == 19 || i == 24;
        wchar_t c = text[i];
        if (dash ? c != L'-' : !((c >= L'0' && c <= L'9') || (c >= L'A' && c <= L'F'))) return false;
    }
    return true;
}

// Reads all ten documents once for each test, both as raw bytes and as lines. The lines lack the
// two leading bytes, so the test of the byte-order mark has to use the raw bytes.
class ExplorerGameDefinitionTest : public ExplorerResourcesTest {
protected:
    void SetUp() override {
        ExplorerResourcesTest::SetUp();
        for (WORD language : GameLanguages) {
            documents_[language] = launcher_.Bytes(L"DATA", L"__GDF_XML", language);
            const std::string& bytes = documents_[language];
            // The first two bytes are cut off without a look at them. A shorter document becomes
            // one empty line instead of an exception from substr, and the tests then fail on the
            // line count.
            lines_[language] = SplitAtCrLf(Utf16Text(bytes.size() < 2 ? std::string() : bytes.substr(2)));
        }
    }
    std::map<WORD, std::string> documents_;
    std::map<WORD, std::vector<std::wstring>> lines_;
};

TEST_F(ExplorerGameDefinitionTest, EachDocumentIsUtf16WithMarkFortyCrLfLinesAndNoTrailingBreak) {
    for (WORD language : GameLanguages) {
        SCOPED_TRACE(language);
        const std::string& bytes = documents_[language];
        ASSERT_GE(bytes.size(), 2u);
        // The byte-order mark of little-endian UTF-16.
        EXPECT_EQ(bytes.substr(0, 2), "\xFF\xFE");
        // Needed because the conversion to text silently drops an odd last byte.
        EXPECT_EQ(bytes.size() % 2, 0u);
        const std::vector<std::wstring>& lines = lines_[language];
        // Fatal, since the checks below index into the lines. Indices count from 0, so the
        // description at 4 is the fifth line.
        ASSERT_EQ(lines.size(), 40u);
        for (const std::wstring& line : lines) {
            EXPECT_EQ(line.find_first_of(L"\r\n\t"), std::wstring::npos) << "stray CR, LF or tab";
            EXPECT_EQ(line.find(L'\0'), std::wstring::npos) << "a zero inside the document";
        }
        EXPECT_EQ(lines.front(), L"<?xml version=\"1.0\" encoding=\"utf-16\"?>");
        EXPECT_EQ(lines.back(), L"</GameDefinitionFile>");
        EXPECT_EQ(lines[4], L"        <Description>" + ExpectedDescription(language) + L"</Description>");
    }
}

TEST_F(ExplorerGameDefinitionTest, DocumentsDifferInTheDescriptionAloneAndNeutralEqualsJapanese) {
    // Compares the raw bytes, mark included, so not even an invisible difference between the two
    // passes.
    EXPECT_EQ(documents_[1024], documents_[1041]);
    // English is the yardstick: each language is compared with it line by line, which makes the
    // documents equal to one another outside the description.
    const std::vector<std::wstring>& english = lines_[1033];
    ASSERT_EQ(english.size(), 40u);
    for (WORD language : GameLanguages) {
        SCOPED_TRACE(language);
        const std::vector<std::wstring>& lines = lines_[language];
        ASSERT_EQ(lines.size(), 40u);
        for (size_t i = 0; i < lines.size(); ++i) {
            if (i != 4) {
                EXPECT_EQ(lines[i], english[i]) << "line " << i + 1;
            }
        }
        if (language != 1033) {
            // A description left in English would otherwise go unnoticed by this test. For the
            // English document itself the check would have to fail.
            EXPECT_NE(lines[4], english[4]);
        }
    }
}

// Four blanks per level of nesting, one element per line, empty elements as "<x ... />".
TEST_F(ExplorerGameDefinitionTest, LinesAreIndentedByNestingAndEmptyElementsHaveOneBlankBeforeTheSlash) {
    const std::vector<std::wstring>& lines = lines_[1033];
    ASSERT_EQ(lines.size(), 40u);
    // Number of elements open before the current line. The root stands at 0; GameDefinition then
    // has 4 blanks, and Name inside it 8.
    size_t depth = 0;
    for (size_t i = 1; i < lines.size(); ++i) {  // after the XML declaration
        SCOPED_TRACE(testing::Message() << "line " << i + 1);
        const std::wstring& line = lines[i];
        size_t indent = line.find_first_not_of(L' ');
        ASSERT_NE(indent, std::wstring::npos);
        std::wstring content = line.substr(indent);
        ASSERT_EQ(content.front(), L'<');
        bool endTag = content.compare(0, 2, L"</") == 0;
        bool emptyElement = content.size() >= 3 && content.compare(content.size() - 2, 2, L"/>") == 0;
        // A start tag and its end tag on one line, as with Name. It opens and closes at once, so
        // it leaves the depth as it is.
        bool wholeElement = !endTag && content.find(L"</") != std::wstring::npos;
        // An end tag stands at the level of its start tag, so the depth goes down before the
        // indent is compared. The check for 0 comes first because the unsigned depth would wrap.
        if (endTag) {
            ASSERT_GT(depth, 0u);
            --depth;
        }
        EXPECT_EQ(indent, 4 * depth);
        if (emptyElement) {
            EXPECT_EQ(content.substr(content.size() - 3), L" />");
            // With the check above this means exactly one blank before the slash.
            EXPECT_NE(content[content.size() - 4], L' ');
        } else {
            EXPECT_EQ(content.find(L"/>"), std::wstring::npos);
        }
        // The depth goes up after the indent check, so it applies from the next line on.
        if (!endTag && !emptyElement && !wholeElement) ++depth;
        EXPECT_EQ(content.find(L"  "), std::wstring::npos) << "two blanks in a row";
    }
    // Each element that was opened on a line of its own has been closed by the last line.
    EXPECT_EQ(depth, 0u);
}

TEST_F(ExplorerGameDefinitionTest, IdentityValuesHaveTheirForms) {
    const std::vector<std::wstring>& lines = lines_[1033];
    ASSERT_EQ(lines.size(), 40u);
    std::wstring gameId = Between(lines[2], L"<GameDefinition gameID=\"", L"\">");
    EXPECT_TRUE(IsUpperHexGuid(gameId)) << gameId;

    std::wstring date = Between(lines[5], L"<ReleaseDate>", L"</ReleaseDate>");
    ASSERT_EQ(date.size(), 10u);
    int year = 0, month = 0, day = 0;
    EXPECT_EQ(swscanf(date.c_str(), L"%4d-%2d-%2d", &year, &month, &day), 3) << date;
    // The scan alone is too lenient, because %2d also takes one digit. The text 2009-1-005 has ten
    // characters and gives three numbers, but index 7 holds a 0 where the dash must be.
    EXPECT_TRUE(date[4] == L'-' && date[7] == L'-' && month >= 1 && month <= 12 && day >= 1 && day <= 31)
        << date;

    std::wstring developer = Between(lines[28], L"<Developer URI=\"", L"\">");
    std::wstring publisher = Between(lines[31], L"<Publisher URI=\"", L"\">");
    EXPECT_EQ(developer, publisher);
    size_t scheme = developer.find(L"://");
    ASSERT_NE(scheme, std::wstring::npos) << developer;
    // The search begins behind the three characters of the scheme's separator, whose own slashes
    // would otherwise be found.
    EXPECT_EQ(developer.find(L'/', scheme + 3), std::wstring::npos) << "no path, no closing slash";
    EXPECT_GT(developer.size(), scheme + 3);
    // The whole line is put together again from the value that was cut out, so nothing else can
    // hide on the line.
    EXPECT_EQ(lines[28], L"            <Developer URI=\"" + developer + L"\">TULMERA CO.,LTD.</Developer>");
    EXPECT_EQ(lines[31], L"            <Publisher URI=\"" + developer + L"\">TULMERA CO.,LTD.</Publisher>");
}

// The documents and the version record carry the same version.
TEST_F(ExplorerGameDefinitionTest, VersionNumberIsTheVersionRecordsVersion) {
    // Built from the SKV_VERSION macros, so a version changed in the version record alone, or in
    // the documents alone, fails here.
    std::wstring expected = std::to_wstring(SKV_VERSION_MAJOR) + L"." + std::to_wstring(SKV_VERSION_MINOR) +
                            L"." + std::to_wstring(SKV_VERSION_PATCH) + L"." +
                            std::to_wstring(SKV_VERSION_TWEAK);
    ASSERT_EQ(lines_[1033].size(), 40u);
    EXPECT_EQ(lines_[1033][23], L"            <VersionNumber versionNumber=\"" + expected + L"\" />");
}

// Every line of a document as written out for the games explorer, indent included.
// `@` stands for a value of the game's own (its identifier, release date and web
// address), whose forms are checked above; everything else must match exactly, the
// mixed case of the published identifiers included.
const wchar_t OwnValue = L'@';

std::vector<std::wstring> ExpectedDocumentLines(WORD language) {
    // Literals without a comma between them form one line, as in the second entry. A comma
    // forgotten between entries would merge two lines, which the caller's count of 40 reveals. The
    // version stands here as a fixed text, so a new version needs a change here as well as in the
    // macros.
    return {
        L"<?xml version=\"1.0\" encoding=\"utf-16\"?>",
        L"<GameDefinitionFile xmlns:baseTypes=\"urn:schemas-microsoft-com:GamesExplorerBaseTypes.v1\" "
        L"xmlns=\"urn:schemas-microsoft-com:GameDescription.v1\">",
        L"    <GameDefinition gameID=\"@\">",
        L"        <Name>SKARNVEIL</Name>",
        L"        <Description>" + ExpectedDescription(language) + L"</Description>",
        L"        <ReleaseDate>@</ReleaseDate>",
        L"        <Genres>",
        L"            <Genre>Action</Genre>",
        L"        </Genres>",
        L"        <Ratings>",
        L"            <Rating ratingSystemID=\"{30d34abd-c6b3-4802-924e-f0c9fc65022b}\" "
        L"ratingID=\"{2199BFC8-1145-4dbd-9A26-8373B6D2E6F1}\">",
        L"                <Descriptor descriptorID=\"{60E0BC41-13BF-42ed-B9B4-CA625E1F69C0}\" />",
        L"            </Rating>",
        L"            <Rating ratingSystemID=\"{768BD93D-63BE-46A9-8994-0B53C4B5248F}\" "
        L"ratingID=\"{18CD34B7-7AA3-42b9-A303-5A729B2FF228}\">",
        L"                <Descriptor descriptorID=\"{C4BC3674-E649-470e-8C2B-5EFF5907213E}\" />",
        L"                <Descriptor descriptorID=\"{22F2530E-A42D-4351-A7F1-0242CFEFF822}\" />",
        L"                <Descriptor descriptorID=\"{BE562A5F-2A80-4c28-9752-74C696E2ABAF}\" />",
        L"            </Rating>",
        L"            <Rating ratingSystemID=\"{EC290BBB-D618-4cb9-9963-1CAAE515443E}\" "
        L"ratingID=\"{997B7D18-2AFA-49dc-847B-0E8A69723040}\" />",
        L"            <Rating ratingSystemID=\"{C705DCF4-6AFE-4f4f-BC51-21807E4E5CFB}\" "
        L"ratingID=\"{9236ED52-B5FE-4227-8EB3-353C0BDABECF}\" />",
        L"            <Rating ratingSystemID=\"{36798944-B235-48ac-BF21-E25671F597EE}\" "
        L"ratingID=\"{044D131F-D763-4975-9BB4-8C24CC331063}\" />",
        L"        </Ratings>",
        L"        <Version>",
        L"            <VersionNumber versionNumber=\"1.0.0.129\" />",
        L"        </Version>",
        L"        <SavedGames baseKnownFolderID=\"{F1B32785-6FBA-4FCF-9D55-7B8E7F157091}\" "
        L"path=\"tulmera\\skarnveil\" />",
        L"        <WindowsSystemPerformanceRating minimum=\"4.0\" recommended=\"5.6\" />",
        L"        <Developers>",
        L"            <Developer URI=\"@\">TULMERA CO.,LTD.</Developer>",
        L"        </Developers>",
        L"        <Publishers>",
        L"            <Publisher URI=\"@\">TULMERA CO.,LTD.</Publisher>",
        L"        </Publishers>",
        L"        <GameExecutables>",
        L"            <GameExecutable path=\"SkarnveilDX9.exe\" />",
        L"            <GameExecutable path=\"SkarnveilDX10.exe\" />",
        L"            <GameExecutable path=\"SKVLauncher.exe\" />",
        L"        </GameExecutables>",
        L"    </GameDefinition>",
        L"</GameDefinitionFile>",
    };
}

// True when `line` is `expected`, with a non-empty run of characters other than blanks,
// quotes and angle brackets where `expected` holds OwnValue.
bool MatchesExpectedLine(const std::wstring& line, const std::wstring& expected) {
    // Looks for the first mark alone, so an expected line can hold one value of the game's own.
    // Lines without a mark must be equal in full.
    const size_t mark = expected.find(OwnValue);
    if (mark == std::wstring::npos) return line == expected;
    const std::wstring before = expected.substr(0, mark);
    const std::wstring after = expected.substr(mark + 1);
    // Equal size would mean an empty value, and a smaller one would let both ends match the same
    // characters. For the release date the ends have 21 and 14 characters, so a line of 45 leaves
    // a value of 10.
    if (line.size() <= before.size() + after.size()) return false;
    if (line.compare(0, before.size(), before) != 0) return false;
    if (line.compare(line.size() - after.size(), after.size(), after) != 0) return false;
    const std::wstring value = line.substr(before.size(), line.size() - before.size() - after.size());
    // Refusing quotes, blanks and brackets keeps an extra attribute or element from passing as
    // part of the value.
    return value.find_first_of(L" \"<>") == std::wstring::npos;
}

TEST_F(ExplorerGameDefinitionTest, EveryLineOfEveryDocumentIsTheFixedContent) {
    for (WORD language : GameLanguages) {
        SCOPED_TRACE(language);
        const std::vector<std::wstring>& lines = lines_[language];
        const std::vector<std::wstring> expected = ExpectedDocumentLines(language);
        // Checks the table of this test and not the launcher: an entry lost or merged there is
        // reported as such.
        ASSERT_EQ(expected.size(), 40u);
        ASSERT_EQ(lines.size(), expected.size());
        for (size_t i = 0; i < expected.size(); ++i) {
            EXPECT_TRUE(MatchesExpectedLine(lines[i], expected[i]))
                << "line " << i + 1 << "\n  built:    " << testing::PrintToString(lines[i])
                << "\n  expected: " << testing::PrintToString(expected[i]);
        }
    }
}

TEST_F(ExplorerGameDefinitionTest, ThumbnailsAreTheSameBytesAsThePicture) {
    std::string picture = SourceFile("resources/art/thumbnail.png");
    // Fatal, because a picture that came back empty would compare equal to a missing thumbnail,
    // which also gives an empty string.
    ASSERT_EQ(picture.size(), 149070u);
    for (WORD language : GameLanguages) {
        SCOPED_TRACE(language);
        // Compared inside EXPECT_TRUE, so that a mismatch does not print two strings of 149070
        // bytes.
        EXPECT_TRUE(launcher_.Bytes(L"DATA", L"__GDF_THUMBNAIL", language) == picture);
    }
}

// ---- Application icon and icon images ----

#pragma pack(push, 2)
struct IconGroupHeader {
    WORD Reserved;
    WORD Type;
    WORD Count;
};
// The fields take 14 bytes. With default alignment the DWORD would make the compiler round the
// size up to 16, and each entry after the first would be read from the wrong place; the packing of
// 2 prevents that.
struct IconGroupEntry {
    // One byte holds at most 255, so a side of 256 pixels is written as 0.
    BYTE Width;
    BYTE Height;
    BYTE ColourCount;
    BYTE Reserved;
    WORD Planes;
    WORD BitsPerPixel;
    DWORD Bytes;
    // Number of the RT_ICON resource that holds the picture. An icon file has a 4-byte file offset
    // in this place, so the two layouts are not interchangeable.
    WORD Image;
};
#pragma pack(pop)
static_assert(sizeof(IconGroupHeader) == 6 && sizeof(IconGroupEntry) == 14, "group layout");

// The four images, in the order a group names them.
struct IconImage {
    const char* file;
    BYTE side;  // 0 stands for 256
    // For the bitmaps: a 40-byte header, four bytes a pixel and a one-bit mask with rows padded to
    // four bytes. At side 48 that is 40 + 9216 + 48 * 8 = 9640, at side 16 it is 40 + 1024 + 64 =
    // 1128.
    DWORD bytes;
} const IconImages[] = {
    {"resources/art/icon256.png", 0, 121812},
    {"resources/art/icon48.dib", 48, 9640},
    {"resources/art/icon32.dib", 32, 4264},
    {"resources/art/icon16.dib", 16, 1128},
};

// The first of the four image numbers that group 101 of a language names, and the
// language under which those images stand.
struct GroupImages {
    WORD groupLanguage;
    // The group's four images have consecutive numbers in the order of IconImages: English starts
    // at 5, so its 48-pixel image is 6 and its 16-pixel image is 8.
    WORD firstImage;
    // Differs from the group's language for 1024 alone, whose group names the images stored under
    // Japanese.
    WORD imageLanguage;
} const ApplicationIconImages[] = {
    {1024, 21, 1041}, {1031, 13, 1031}, {1033, 5, 1033}, {1034, 29, 1034}, {1036, 9, 1036},
    {1040, 17, 1040}, {1041, 21, 1041}, {1042, 25, 1042}, {1045, 33, 1045}, {1049, 37, 1049},
};

// Reads the four source images ahead in the order of IconImages, so that index i means the same
// picture in both. The size check keeps an unread, empty file from matching a missing resource.
class ExplorerIconTest : public ExplorerResourcesTest {
protected:
    void SetUp() override {
        ExplorerResourcesTest::SetUp();
        for (const IconImage& image : IconImages) {
            images_.push_back(SourceFile(image.file));
            ASSERT_EQ(images_.back().size(), image.bytes) << image.file;
        }
    }
    std::vector<std::string> images_;
};

TEST_F(ExplorerIconTest, EachApplicationIconGroupNamesTheFourImagesOfItsLanguage) {
    for (const GroupImages& expected : ApplicationIconImages) {
        SCOPED_TRACE(expected.groupLanguage);
        std::string group =
            launcher_.Bytes(RT_GROUP_ICON, MAKEINTRESOURCEW(ApplicationIconGroup), expected.groupLanguage);
        // 6 + 4 * 14 = 62 bytes. It has to be fatal, as the copies below read that far.
        ASSERT_EQ(group.size(), sizeof(IconGroupHeader) + 4 * sizeof(IconGroupEntry));
        IconGroupHeader header;
        // Copied out because the bytes of a string need not be aligned for these structures.
        memcpy(&header, group.data(), sizeof header);
        EXPECT_EQ(header.Reserved, 0);
        // Type 1 marks icons; cursor groups carry 2.
        EXPECT_EQ(header.Type, 1);
        EXPECT_EQ(header.Count, 4);
        for (int i = 0; i < 4; ++i) {
            SCOPED_TRACE(testing::Message() << "entry " << i + 1);
            IconGroupEntry entry;
            // Entry i starts at 6 + 14 * i, so the last one begins at byte 48 and ends at 62.
            memcpy(&entry, group.data() + sizeof header + i * sizeof entry, sizeof entry);
            EXPECT_EQ(entry.Width, IconImages[i].side);
            EXPECT_EQ(entry.Height, IconImages[i].side);
            EXPECT_EQ(entry.ColourCount, 0);
            EXPECT_EQ(entry.Reserved, 0);
            EXPECT_EQ(entry.Planes, 1);
            EXPECT_EQ(entry.BitsPerPixel, 32);
            EXPECT_EQ(entry.Bytes, IconImages[i].bytes);
            EXPECT_EQ(entry.Image, expected.firstImage + i);
            bool found = false;
            // The group holds a bare number with no language, so the language to look under comes
            // from the table.
            std::string image = launcher_.Bytes(RT_ICON, MAKEINTRESOURCEW(entry.Image), expected.imageLanguage, &found);
            EXPECT_TRUE(found) << "image " << entry.Image << " under " << expected.imageLanguage;
            EXPECT_TRUE(image == images_[i]) << "image " << entry.Image;
        }
    }
}

TEST_F(ExplorerIconTest, EveryIconImageInEveryLanguageIsOneOfTheFourImages) {
    std::vector<std::pair<WORD, WORD>> entries = launcher_.NumberedEntries(RT_ICON);
    // The list is walked for stray images, while this set answers whether a required number and
    // language pair exists.
    std::set<std::pair<WORD, WORD>> present(entries.begin(), entries.end());
    for (const std::pair<WORD, WORD>& entry : entries) {
        SCOPED_TRACE(testing::Message() << "image " << entry.first << " language " << entry.second);
        std::string image = launcher_.Bytes(RT_ICON, MAKEINTRESOURCEW(entry.first), entry.second);
        bool known = false;
        // Any of the four pictures will do here; whether it is the right one for its number is
        // settled by the group test and by the last loop.
        for (const std::string& candidate : images_) known = known || image == candidate;
        EXPECT_TRUE(known);
    }
    // The application icon's images, and the neutral copies of images 1 to 4.
    for (const GroupImages& group : ApplicationIconImages) {
        for (WORD image = group.firstImage; image < group.firstImage + 4; ++image) {
            EXPECT_EQ(present.count({image, group.imageLanguage}), 1u) << image << " " << group.imageLanguage;
        }
    }
    // Images 1 to 4 are checked in the order of IconImages, so number 1 is the 256-pixel PNG at
    // index 0.
    for (WORD image = 1; image <= 4; ++image) {
        EXPECT_EQ(present.count({image, WORD(1024)}), 1u) << image;
        EXPECT_TRUE(launcher_.Bytes(RT_ICON, MAKEINTRESOURCEW(image), 1024) == images_[image - 1]) << image;
    }
}

// ---- Thumbnail as a PNG picture ----

struct PngChunk {
    // The four letters of the type as stored, case included.
    std::string type;
    // The content alone, without length, type and checksum.
    std::string data;
};

// The caller must make sure that four bytes follow `at`. Going through uint8_t keeps bytes from
// 0x80 up from turning negative and filling the higher bits. The bytes 0, 0, 1, 0 give 256.
uint32_t BigEndian32(const std::string& bytes, size_t at) {
    return uint32_t(uint8_t(bytes[at])) << 24 | uint32_t(uint8_t(bytes[at + 1])) << 16 |
           uint32_t(uint8_t(bytes[at + 2])) << 8 | uint32_t(uint8_t(bytes[at + 3]));
}

// The chunks of a PNG file in order; false when the signature, a length or a checksum
// is wrong, or bytes follow the last chunk.
bool ReadPngChunks(const std::string& png, std::vector<PngChunk>* chunks) {
    const std::string signature("\x89PNG\r\n\x1a\n", 8);
    // A file shorter than the signature simply compares as different, so no separate size check is
    // needed.
    if (png.compare(0, signature.size(), signature) != 0) return false;
    size_t at = signature.size();
    while (at < png.size()) {
        // Length, type and checksum take four bytes each, so even an empty chunk needs 12. Fewer
        // remaining bytes are stray ones.
        if (png.size() - at < 12) return false;
        const uint32_t length = BigEndian32(png, at);
        // The subtraction cannot wrap after the check above, while adding a length of up to
        // 4294967295 to `at` could overflow a 32-bit size_t.
        if (png.size() - at - 12 < length) return false;
        PngChunk chunk = {png.substr(at + 4, 4), png.substr(at + 8, length)};
        // A PNG checksum covers the type and the data but not the length field.
        const std::string checked = png.substr(at + 4, 4 + length);
        const uLong crc = crc32(0, reinterpret_cast<const Bytef*>(checked.data()), uInt(checked.size()));
        if (crc != BigEndian32(png, at + 8 + length)) return false;
        chunks->push_back(chunk);
        // The first chunk is at 8. With the 13 data bytes of IHDR the next one starts at 8 + 12 +
        // 13 = 33.
        at += 12 + length;
    }
    return true;
}

std::vector<std::string> ChunkTypes(const std::vector<PngChunk>& chunks) {
    std::vector<std::string> types;
    for (const PngChunk& chunk : chunks) types.push_back(chunk.type);
    return types;
}

// The fields from one byte start at -1, which no byte can give. Otherwise a missing header would
// pass the checks that expect 0.
struct PngHeader {
    uint32_t width = 0;
    uint32_t height = 0;
    int bitDepth = -1;
    int colourType = -1;
    int compression = -1;
    int filter = -1;
    int interlace = -1;
};

PngHeader HeaderOf(const std::vector<PngChunk>& chunks) {
    PngHeader header;
    // The header must be the first chunk and hold two 4-byte numbers and five single bytes.
    // Anything else returns the defaults, which fail the callers' checks.
    if (chunks.empty() || chunks[0].type != "IHDR" || chunks[0].data.size() != 13) return header;
    const std::string& data = chunks[0].data;
    header.width = BigEndian32(data, 0);
    header.height = BigEndian32(data, 4);
    header.bitDepth = uint8_t(data[8]);
    header.colourType = uint8_t(data[9]);
    header.compression = uint8_t(data[10]);
    header.filter = uint8_t(data[11]);
    header.interlace = uint8_t(data[12]);
    return header;
}

// The predictor of PNG filter type 4.
int Paeth(int left, int up, int upLeft) {
    const int estimate = left + up - upLeft;
    const int toLeft = abs(estimate - left);
    const int toUp = abs(estimate - up);
    const int toUpLeft = abs(estimate - upLeft);
    // The order decides ties: left before up before upper left. The encoder used the same order,
    // so another one would decode wrong pixels. For 10, 20 and 15 the estimate is 15 with
    // distances 5, 5 and 0, so the result is 15.
    if (toLeft <= toUp && toLeft <= toUpLeft) return left;
    return toUp <= toUpLeft ? up : upLeft;
}

const int ThumbnailSide = 256;
const size_t RgbaRowBytes = ThumbnailSide * 4;

// The pixels of a 256 x 256, 8-bit RGBA, non-interlaced PNG: rows top first, four bytes
// a pixel. Empty when the data does not inflate to exactly the filtered rows or a row
// names an unknown filter.
std::string DecodeRgba256(const std::vector<PngChunk>& chunks) {
    // The IDAT chunks are pieces of one compressed stream, cut at arbitrary places. They must be
    // joined in file order before inflating.
    std::string compressed;
    for (const PngChunk& chunk : chunks) {
        if (chunk.type == "IDAT") compressed += chunk.data;
    }
    // Each row has one filter byte in front of its 1024 pixel bytes, so 256 * 1025 = 262400 bytes
    // are expected and 262401 are reserved.
    std::string filtered(ThumbnailSide * (1 + RgbaRowBytes) + 1, '\0');  // one byte spare shows excess
    uLongf inflated = uLongf(filtered.size());
    int status = uncompress(reinterpret_cast<Bytef*>(&filtered[0]), &inflated,
                            reinterpret_cast<const Bytef*>(compressed.data()), uLong(compressed.size()));
    // One byte too many fills the spare place and fails on the size. More than that does not fit
    // and makes uncompress return an error; too few fail on the size as well.
    if (status != Z_OK || inflated != filtered.size() - 1) return std::string();

    std::string pixels(ThumbnailSide * RgbaRowBytes, '\0');
    for (size_t row = 0; row < ThumbnailSide; ++row) {
        const uint8_t filter = uint8_t(filtered[row * (1 + RgbaRowBytes)]);
        const char* in = &filtered[row * (1 + RgbaRowBytes) + 1];
        uint8_t* out = reinterpret_cast<uint8_t*>(&pixels[row * RgbaRowBytes]);
        // Points into the rows already decoded, not into the filtered ones, so the rows have to be
        // processed from the top down.
        const uint8_t* above = row ? out - RgbaRowBytes : nullptr;
        for (size_t i = 0; i < RgbaRowBytes; ++i) {
            // Four bytes back is the same channel of the pixel to the left. Neighbours outside the
            // picture count as 0.
            const int left = i >= 4 ? out[i - 4] : 0;
            const int up = above ? above[i] : 0;
            const int upLeft = above && i >= 4 ? above[i - 4] : 0;
            int predictor;
            switch (filter) {
            case 0: predictor = 0; break;
            case 1: predictor = left; break;
            case 2: predictor = up; break;
            // The sum is formed as int, so 200 and 100 give 150 and do not wrap before the
            // division.
            case 3: predictor = (left + up) / 2; break;
            case 4: predictor = Paeth(left, up, upLeft); break;
            default: return std::string();
            }
            // Filtering works modulo 256: 200 with a predictor of 100 gives 300, which is stored
            // as 44.
            out[i] = uint8_t(uint8_t(in[i]) + predictor);
        }
    }
    return pixels;
}

// The 256 x 256 image that the application icon's group names first (a PNG).
std::string ApplicationIcon256(const LauncherResources& launcher) {
    std::string group = launcher.Bytes(RT_GROUP_ICON, MAKEINTRESOURCEW(ApplicationIconGroup), 1033);
    // A missing or short group gives an empty string, which the PNG reader then refuses at its
    // signature.
    if (group.size() < sizeof(IconGroupHeader) + sizeof(IconGroupEntry)) return std::string();
    IconGroupEntry first;
    memcpy(&first, group.data() + sizeof(IconGroupHeader), sizeof first);
    // Uses the number from the group and not a fixed one, so this is the image that the group
    // really names.
    return launcher.Bytes(RT_ICON, MAKEINTRESOURCEW(first.Image), 1033);
}

class ExplorerThumbnailTest : public ExplorerResourcesTest {};

TEST_F(ExplorerThumbnailTest, IsA256PixelRgbaPngWithItsChunksInOrderAndThreeIdats) {
    // A vector keeps the order and the repeats, so a stream cut into two or four IDAT chunks fails
    // too.
    const std::vector<std::string> chunkOrder = {"IHDR", "sRGB", "gAMA", "cHRM", "pHYs",
                                                 "IDAT", "IDAT", "IDAT", "IEND"};
    for (WORD language : GameLanguages) {
        SCOPED_TRACE(language);
        const std::string thumbnail = launcher_.Bytes(L"DATA", L"__GDF_THUMBNAIL", language);
        EXPECT_EQ(thumbnail.size(), 149070u);
        std::vector<PngChunk> chunks;
        // Reading also verifies each chunk's checksum, so the header values below come from
        // undamaged data.
        ASSERT_TRUE(ReadPngChunks(thumbnail, &chunks)) << "not a well-formed PNG file";
        EXPECT_EQ(ChunkTypes(chunks), chunkOrder);
        const PngHeader header = HeaderOf(chunks);
        EXPECT_EQ(header.width, 256u);
        EXPECT_EQ(header.height, 256u);
        EXPECT_EQ(header.bitDepth, 8);
        EXPECT_EQ(header.colourType, 6) << "RGB with alpha";
        EXPECT_EQ(header.compression, 0);
        EXPECT_EQ(header.filter, 0);
        EXPECT_EQ(header.interlace, 0);
        EXPECT_EQ(chunks.back().data, "") << "IEND carries no data";
    }
}

TEST_F(ExplorerThumbnailTest, EqualsTheApplicationIconWhereverItIsNotFullyTransparent) {
    std::vector<PngChunk> iconChunks;
    ASSERT_TRUE(ReadPngChunks(ApplicationIcon256(launcher_), &iconChunks)) << "the icon's 256-pixel image";
    const PngHeader iconHeader = HeaderOf(iconChunks);
    // The decoder takes this layout for granted and does not check it itself, so the header has to
    // be checked before decoding.
    ASSERT_TRUE(iconHeader.width == 256 && iconHeader.height == 256 && iconHeader.bitDepth == 8 &&
                iconHeader.colourType == 6 && iconHeader.interlace == 0);
    const std::string icon = DecodeRgba256(iconChunks);
    ASSERT_FALSE(icon.empty()) << "the icon's pixels do not decode";

    for (WORD language : GameLanguages) {
        SCOPED_TRACE(language);
        std::vector<PngChunk> chunks;
        ASSERT_TRUE(ReadPngChunks(launcher_.Bytes(L"DATA", L"__GDF_THUMBNAIL", language), &chunks));
        const std::string thumbnail = DecodeRgba256(chunks);
        // A thumbnail that does not decode comes back empty, and the loop below would then compare
        // nothing.
        ASSERT_EQ(thumbnail.size(), icon.size()) << "the thumbnail's pixels do not decode";
        size_t covered = 0;
        size_t differing = 0;
        for (size_t at = 0; at < thumbnail.size(); at += 4) {
            // The fourth byte is alpha. The colour under a fully transparent pixel cannot be seen,
            // so it may differ from the icon's.
            if (thumbnail[at + 3] == 0) continue;
            ++covered;
            // The counter goes up only for pixels that differ, as && skips its right side
            // otherwise. All of them are counted, but no more than five are reported one by one.
            if (thumbnail.compare(at, 4, icon, at, 4) != 0 && ++differing <= 5) {
                // Column, then row: byte 1032 is pixel 258, which is column 2 of row 1.
                ADD_FAILURE() << "pixel " << at / 4 % ThumbnailSide << "," << at / 4 / ThumbnailSide
                              << " differs from the icon's";
            }
        }
        // Without this, a thumbnail whose pixels were all skipped would pass.
        EXPECT_GT(covered, 0u) << "a fully transparent thumbnail shows nothing";
        EXPECT_EQ(differing, 0u);
    }
}

// ---- Version record ----

std::wstring VersionText(const wchar_t* separator) {
    return std::to_wstring(SKV_VERSION_MAJOR) + separator + std::to_wstring(SKV_VERSION_MINOR) + separator +
           std::to_wstring(SKV_VERSION_PATCH) + separator + std::to_wstring(SKV_VERSION_TWEAK);
}

struct VersionString {
    std::wstring key;
    std::wstring value;
};

// The order matters: the test of the record's structure compares entry by entry, while the test
// through the version API looks each key up.
std::vector<VersionString> ExpectedVersionStrings() {
    return {
        {L"CompanyName", L"TULMERA CO., LTD."},
        {L"FileVersion", VersionText(L", ")},
        {L"ProductName", L"SKARNVEIL"},
        {L"ProductVersion", VersionText(L", ")},
    };
}

class ExplorerVersionRecordTest : public ExplorerResourcesTest {};

TEST_F(ExplorerVersionRecordTest, TheVersionApiReadsTheFixedPartStringsAndTranslation) {
    std::wstring path = harness::LauncherProgramPath();
    DWORD handle = 0;
    DWORD size = GetFileVersionInfoSizeW(path.c_str(), &handle);
    ASSERT_GT(size, 0u) << GetLastError();
    std::vector<BYTE> block(size);
    ASSERT_TRUE(GetFileVersionInfoW(path.c_str(), 0, size, block.data()));

    // VerQueryValueW hands back pointers into the block, so the block must outlive them; the
    // length returned here is in bytes.
    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT length = 0;
    ASSERT_TRUE(VerQueryValueW(block.data(), L"\\", reinterpret_cast<void**>(&fixed), &length));
    ASSERT_EQ(length, sizeof(VS_FIXEDFILEINFO));
    const DWORD versionMs = MAKELONG(SKV_VERSION_MINOR, SKV_VERSION_MAJOR);
    const DWORD versionLs = MAKELONG(SKV_VERSION_TWEAK, SKV_VERSION_PATCH);
    EXPECT_EQ(fixed->dwSignature, 0xFEEF04BDu);
    EXPECT_EQ(fixed->dwStrucVersion, 0x00010000u);
    EXPECT_EQ(fixed->dwFileVersionMS, versionMs);
    EXPECT_EQ(fixed->dwFileVersionLS, versionLs);
    EXPECT_EQ(fixed->dwProductVersionMS, versionMs);
    EXPECT_EQ(fixed->dwProductVersionLS, versionLs);
    EXPECT_EQ(fixed->dwFileFlagsMask, 0x17u);
    EXPECT_EQ(fixed->dwFileFlags, 0u);
    EXPECT_EQ(fixed->dwFileOS, DWORD(VOS__WINDOWS32));
    EXPECT_EQ(fixed->dwFileType, DWORD(VFT_APP));
    EXPECT_EQ(fixed->dwFileSubtype, 0u);
    EXPECT_EQ(fixed->dwFileDateMS, 0u);
    EXPECT_EQ(fixed->dwFileDateLS, 0u);

    for (const VersionString& expected : ExpectedVersionStrings()) {
        wchar_t* value = nullptr;
        // The table's name is language and code page in hex: language 0 and 0x04b0, which is 1200,
        // the code page of UTF-16. The translation checked below must hold the same pair, as
        // readers use it to find the table.
        std::wstring query = L"\\StringFileInfo\\000004b0\\" + expected.key;
        ASSERT_TRUE(VerQueryValueW(block.data(), query.c_str(), reinterpret_cast<void**>(&value), &length))
            << expected.key.c_str();
        EXPECT_EQ(std::wstring(value), expected.value);
    }

    WORD* translation = nullptr;
    ASSERT_TRUE(VerQueryValueW(block.data(), L"\\VarFileInfo\\Translation", reinterpret_cast<void**>(&translation),
                               &length));
    // One pair of two WORDs; a second translation would make it 8.
    ASSERT_EQ(length, 4u);
    EXPECT_EQ(translation[0], 0);
    EXPECT_EQ(translation[1], 1200);
}

// One node of the version record: length, value length, type, key, value, children.
struct VersionNode {
    std::wstring key;
    WORD valueLength = 0;  // characters for text values, bytes for binary ones
    WORD type = 0;         // 1: text, 0: binary
    std::string value;
    std::vector<VersionNode> children;
};

// Rounds up to a multiple of 4 and leaves multiples alone. The root's header and key take 6 + 32 =
// 38 bytes, so its value starts at 40.
size_t AlignToDword(size_t offset) { return (offset + 3) & ~size_t(3); }

// Reads the node at `offset`; false when a length runs past its bounds.
bool ReadVersionNode(const std::string& data, size_t offset, size_t end, VersionNode* node) {
    if (offset + 6 > end) return false;
    WORD header[3];
    memcpy(header, data.data() + offset, sizeof header);
    size_t nodeEnd = offset + header[0];
    // A length below the header's own six bytes is impossible. Refusing it also guarantees that
    // the loop over the children moves forward.
    if (header[0] < 6 || nodeEnd > end) return false;
    node->valueLength = header[1];
    node->type = header[2];
    size_t at = offset + 6;
    for (;;) {
        // Checked for each character, so a key without a terminating zero ends in false instead of
        // running into the next node.
        if (at + 2 > nodeEnd) return false;
        wchar_t c;
        memcpy(&c, data.data() + at, 2);
        at += 2;
        if (c == 0) break;
        node->key += c;
    }
    at = AlignToDword(at);
    // Text values are counted in characters and binary ones in bytes. SKARNVEIL with its zero has
    // length 10 and takes 20 bytes.
    size_t valueBytes = node->type == 1 ? 2 * size_t(node->valueLength) : node->valueLength;
    if (at + valueBytes > nodeEnd) return false;
    node->value = data.substr(at, valueBytes);
    at = AlignToDword(at + valueBytes);
    // Whatever is left behind the value is children. For a node without any, the alignment may
    // already have passed the end, and the loop does not run.
    while (at < nodeEnd) {
        VersionNode child;
        if (!ReadVersionNode(data, at, nodeEnd, &child)) return false;
        // Read from the data again because VersionNode does not keep a node's total length. The
        // recursive call has already checked it against the bounds.
        WORD childLength;
        memcpy(&childLength, data.data() + at, 2);
        node->children.push_back(child);
        // A node's length leaves out the padding behind it, so the next sibling starts at the next
        // multiple of 4.
        at = AlignToDword(at + childLength);
    }
    return true;
}

TEST_F(ExplorerVersionRecordTest, HoldsOneStringTableOfExactlyFourStringsAndOneTranslation) {
    // The record must exist under language 0 and no other, so there is no second one for the
    // system to choose.
    EXPECT_EQ(launcher_.Languages(RT_VERSION, MAKEINTRESOURCEW(1)), std::set<WORD>{0});
    std::string data = launcher_.Bytes(RT_VERSION, MAKEINTRESOURCEW(1), 0);
    VersionNode root;
    ASSERT_TRUE(ReadVersionNode(data, 0, data.size(), &root));
    WORD rootLength;
    memcpy(&rootLength, data.data(), 2);
    // The root spans the whole resource, so nothing trails behind it.
    EXPECT_EQ(rootLength, data.size());
    EXPECT_EQ(root.key, L"VS_VERSION_INFO");
    EXPECT_EQ(root.value.size(), sizeof(VS_FIXEDFILEINFO));

    // The version API finds what it is asked for but does not show extra entries. Walking the tree
    // with exact counts does.
    ASSERT_EQ(root.children.size(), 2u);
    const VersionNode& stringInfo = root.children[0];
    EXPECT_EQ(stringInfo.key, L"StringFileInfo");
    ASSERT_EQ(stringInfo.children.size(), 1u);
    const VersionNode& table = stringInfo.children[0];
    EXPECT_EQ(table.key, L"000004b0");
    std::vector<VersionString> expected = ExpectedVersionStrings();
    ASSERT_EQ(table.children.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        const VersionNode& entry = table.children[i];
        SCOPED_TRACE(expected[i].key.c_str());
        EXPECT_EQ(entry.key, expected[i].key);
        EXPECT_EQ(entry.type, 1);
        EXPECT_TRUE(entry.children.empty());
        // The value with its terminating zero, counted in characters.
        ASSERT_EQ(entry.valueLength, expected[i].value.size() + 1);
        // The stored value includes its terminating zero, so one is added to the expected text
        // too.
        EXPECT_EQ(Utf16Text(entry.value), expected[i].value + L'\0');
    }

    const VersionNode& varInfo = root.children[1];
    EXPECT_EQ(varInfo.key, L"VarFileInfo");
    ASSERT_EQ(varInfo.children.size(), 1u);
    EXPECT_EQ(varInfo.children[0].key, L"Translation");
    EXPECT_EQ(varInfo.children[0].type, 0);
    // The length is given because the text begins with zeros. The bytes are two little-endian
    // WORDs, 0 and 0x04B0.
    EXPECT_EQ(varInfo.children[0].value, std::string("\x00\x00\xB0\x04", 4));
}

// ---- Manifest ----

size_t Occurrences(const std::string& text, const std::string& part) {
    size_t count = 0;
    // Continues behind each hit, so overlapping ones are not counted. The part must not be empty,
    // or the search would stay at one place for good.
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++count;
    return count;
}

class ExplorerManifestTest : public ExplorerResourcesTest {};

TEST_F(ExplorerManifestTest, IsTheSourceFileWithFourLineBreaksAndNoEmptyElementTags) {
    EXPECT_EQ(launcher_.Languages(RT_MANIFEST, MAKEINTRESOURCEW(1)), std::set<WORD>{1033});
    std::string manifest = launcher_.Bytes(RT_MANIFEST, MAKEINTRESOURCEW(1), 1033);
    EXPECT_TRUE(manifest == SourceFile("resources/SKVLauncher.manifest"));

    EXPECT_EQ(Occurrences(manifest, "\r\n"), 4u);
    // Four pairs, four LFs and four CRs together mean that no CR or LF stands alone.
    EXPECT_EQ(Occurrences(manifest, "\n"), 4u);
    EXPECT_EQ(Occurrences(manifest, "\r"), 4u);
    EXPECT_NE(manifest.find("<description>\r\n    SKVLauncher.exe\r\n  </description>"), std::string::npos);
    EXPECT_NE(manifest.find("<requestedPrivileges xmlns=\"urn:schemas-microsoft-com:asm.v3\">\r\n        "
                            "<requestedExecutionLevel level=\"asInvoker\" uiAccess=\"false\">"
                            "</requestedExecutionLevel>\r\n      </requestedPrivileges>"),
              std::string::npos);
    // The count of tags below relies on this: an element closed in its own start tag would add 1
    // and never be taken off again.
    EXPECT_EQ(manifest.find("/>"), std::string::npos);
    EXPECT_EQ(manifest.compare(0, 9, "<assembly"), 0) << "no byte-order mark, no XML declaration";
    EXPECT_EQ(manifest.find('\0'), std::string::npos);
    // Read as unsigned char, since a plain char of 0x80 or more would be negative and pass.
    for (unsigned char c : manifest) EXPECT_LT(c, 0x80);

    // Every element that starts also ends: as many end tags as start tags, by name.
    std::map<std::string, int> open;
    // Start tags add 1 to their name and end tags take 1 off. This balances the counts by name but
    // does not check the nesting.
    for (size_t at = manifest.find('<'); at != std::string::npos; at = manifest.find('<', at + 1)) {
        bool endTag = manifest[at + 1] == '/';
        size_t nameStart = at + (endTag ? 2 : 1);
        // The name ends at a blank or at the closing bracket, so a start tag with attributes gets
        // the same name as its end tag.
        std::string name = manifest.substr(nameStart, manifest.find_first_of(" >", nameStart) - nameStart);
        open[name] += endTag ? -1 : 1;
    }
    for (const auto& element : open) EXPECT_EQ(element.second, 0) << element.first;
}

}  // namespace
