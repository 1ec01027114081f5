// The entry's decisions before any window, tested alone.
#include <gtest/gtest.h>

#include <string>

#include "startup.h"

namespace {

// Tests two decisions as plain functions: whether a command line is kept, and which course the
// settings lead to. CommandLineHasSwitch searches the line for a switch in exact case, and
// KeepCommandLine copies a line that has one into the global KeptCommandLine. That buffer is
// shared by the cases, so it is refilled before the calls whose result could be mistaken for an
// older one.
TEST(SwitchTest, KeepsTheLineOnlyWhenASwitchStandsInIt) {
    struct Case {
        const wchar_t* commandLine;
        bool kept;
    } cases[] = {
        {L"", false},
        {L"-mce", true},
        {L"SkarnvSave-tulmera", true},
        {L"before -mce after", true},
        {L"x-mcey", true},
        {L"\"-mce\"", true},
        {L"/save:SkarnvSave-tulmera42 -mce", true},
        {L"-MCE", false},
        {L"-Mce skarnvsave-tulmera", false},
        {L"- mce", false},
        {L"mce", false},
        {L"SkarnvSave tulmera", false},
        {L"-windowed", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "command line of " << wcslen(c.commandLine) << " units");
        EXPECT_EQ(CommandLineHasSwitch(c.commandLine), c.kept);
        // A line without a switch is expected to leave the buffer empty, so the previous case's
        // text must go first.
        wmemset(KeptCommandLine, 0, KeptCommandLineCapacity);
        KeepCommandLine(c.commandLine);
        EXPECT_EQ(std::wstring(KeptCommandLine), c.kept ? std::wstring(c.commandLine) : std::wstring());
    }
    EXPECT_FALSE(CommandLineHasSwitch(nullptr));
}

TEST(SwitchTest, LongLinesKeepTheirFirst255Units) {
    for (size_t length : {254u, 255u, 256u, 1000u, 32767u}) {
        SCOPED_TRACE(length);
        std::wstring line = L"-mce" + std::wstring(length - 4, L'a');
        // The z marks the end: at length 255 it is the last unit kept, at 256 the first one
        // dropped.
        line[length - 1] = L'z';
        // With no zero left in the buffer, a missing terminator would show.
        wmemset(KeptCommandLine, L'#', KeptCommandLineCapacity);
        KeepCommandLine(line.c_str());
        EXPECT_EQ(std::wstring(KeptCommandLine), line.substr(0, 255));
    }
    // A switch beyond the part that is kept still makes the line kept.
    std::wstring late = std::wstring(300, L'b') + L" -mce";
    KeepCommandLine(late.c_str());
    EXPECT_EQ(std::wstring(KeptCommandLine), late.substr(0, 255));
}

// Any SILENT but 0 skips the window, negative ones included; then DEFAULT 0 or 1 picks a build and
// other values start nothing.
TEST(CourseTest, SilentAndDefaultGiveTheCourse) {
    struct Case {
        int32_t silent, defaultBuild;
        LaunchCourse course;
    } cases[] = {
        {0, 0, CourseChoiceWindow},   {0, 1, CourseChoiceWindow},   {0, 2, CourseChoiceWindow},
        {1, 0, CourseDirectX9Build},  {1, 1, CourseDirectX10Build}, {1, 2, CourseNothing},
        {1, -1, CourseNothing},       {-1, 0, CourseDirectX9Build}, {-1, 1, CourseDirectX10Build},
        {INT32_MIN, 1, CourseDirectX10Build}, {2, INT32_MAX, CourseNothing}, {7, 0, CourseDirectX9Build},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "SILENT " << c.silent << " DEFAULT " << c.defaultBuild);
        EXPECT_EQ(ChooseLaunchCourse(c.silent, c.defaultBuild), c.course);
    }
}

}  // namespace
