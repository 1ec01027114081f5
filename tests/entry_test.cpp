// The real SKVLauncher.exe on its paths that show no window: silent start, second copy,
// missing build, odd command lines and settings files.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>

#include "launcher_harness.h"

using harness::GameFolder;
using harness::RunResult;
using harness::StubStart;

namespace {

// Runs the launcher in game folders filled with stub programs and judges it by its exit code and
// by the starts found for those stubs. A case adds the builds, writes the settings text and
// prepares the stub environment before the run, and it looks for starts after the launcher has
// ended. The launcher does not wait for the build it starts, so a start is waited for with a time
// limit. Tests that expect a start from each of several runs in one folder delete the log before
// each run.
const DWORD LauncherTimeoutMs = 60000;

// The parameters that a stub received: its command line after its own quoted name.
std::wstring ParametersOf(const StubStart& start) {
    // An empty line is allowed: index 0 then reads the terminating zero, no blank is found, and
    // the result is empty.
    const std::wstring& line = start.CommandLine;
    // For "a b.exe" -mce the closing quote is at 8, so end is 9 and the parameters start at 10.
    // The blank inside the quotes does not end the name.
    size_t end = line[0] == L'"' ? line.find(L'"', 1) + 1 : line.find(L' ');
    if (end == std::wstring::npos || end >= line.size()) return L"";
    return line.substr(line.find_first_not_of(L' ', end));
}

// EXPECT is used because ASSERT needs a function that returns nothing. After a failure the caller
// therefore goes on with an empty StubStart, and its own checks must cope with that.
StubStart ExpectOneStart(const GameFolder& folder, const std::wstring& fileName) {
    std::vector<StubStart> starts = harness::WaitForStubStarts(folder, 1, 60000);
    EXPECT_EQ(starts.size(), 1u);
    if (starts.empty()) return StubStart();
    EXPECT_EQ(starts[0].FileName(), fileName);
    return starts[0];
}

// To be called after the launcher has ended; while it still runs, a start could yet follow.
void ExpectNothingStarted(const GameFolder& folder) { EXPECT_TRUE(harness::NothingStarted(folder)); }

// Holds one folder with both builds for tests that make a single run. Those tests write the
// settings themselves; tests with several cases make a folder of their own for each.
class SilentStartTest : public ::testing::Test {
protected:
    void SetUp() override {
        folder_.AddStubBuilds();
        harness::PrepareStubEnvironment(folder_, 8000);
    }
    GameFolder folder_;
};

TEST_F(SilentStartTest, StartsTheDefaultBuildAndEndsWhileItRuns) {
    // The third case shows that a silent value need not be 1 and that lines may end in LF alone.
    // The fourth leaves DEFAULT out, which must give the same build as 0.
    struct Case {
        const char* settings;
        const wchar_t* build;
    } cases[] = {
        {"SILENT=1\r\nDEFAULT=0\r\n", L"SkarnveilDX9.exe"},
        {"SILENT=1\r\nDEFAULT=1\r\n", L"SkarnveilDX10.exe"},
        {"SILENT=-1\nDEFAULT=1\n", L"SkarnveilDX10.exe"},
        {"SILENT=1\n", L"SkarnveilDX9.exe"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.settings);
        // A fresh folder for each case, so that a start from the case before cannot be counted
        // here.
        GameFolder folder;
        folder.AddStubBuilds();
        folder.WriteSettings(c.settings);
        harness::PrepareStubEnvironment(folder, 8000);
        RunResult run = harness::RunLauncher(folder, L"", LauncherTimeoutMs);
        ASSERT_TRUE(run.Ended);
        EXPECT_EQ(run.ExitCode, 0u);
        StubStart start = ExpectOneStart(folder, c.build);
        // The launcher has already ended at this point, so a build that still runs proves that it
        // was not waited for.
        EXPECT_TRUE(harness::ProcessIsRunning(start.ProcessId)) << "the launcher waited for the build";
        // Windows paths do not distinguish case, so the comparison must not either.
        EXPECT_EQ(_wcsicmp(start.CurrentFolder.c_str(), folder.Path().c_str()), 0);
        EXPECT_EQ(_wcsicmp(start.Program.c_str(), folder.File(c.build).c_str()), 0);
        EXPECT_EQ(ParametersOf(start), L"");
    }
}

TEST_F(SilentStartTest, OtherDefaultValuesStartNothing) {
    // A number outside 0 and 1 is not turned into a default build: nothing starts, and the exit
    // code is still 0.
    for (const char* settings : {"SILENT=1\nDEFAULT=2\n", "SILENT=1\nDEFAULT=-1\n"}) {
        SCOPED_TRACE(settings);
        GameFolder folder;
        folder.AddStubBuilds();
        folder.WriteSettings(settings);
        harness::PrepareStubEnvironment(folder);
        RunResult run = harness::RunLauncher(folder, L"-mce", LauncherTimeoutMs);
        ASSERT_TRUE(run.Ended);
        EXPECT_EQ(run.ExitCode, 0u);
        ExpectNothingStarted(folder);
    }
}

TEST_F(SilentStartTest, HandsTheKeptCommandLineToTheBuild) {
    folder_.WriteSettings("SILENT=1\nDEFAULT=1\n");
    // The quoted part must arrive with its quotes and blank unchanged; the line is not split and
    // put together again.
    RunResult run = harness::RunLauncher(folder_, L"-mce SkarnvSave-tulmera \"slot 2\"", LauncherTimeoutMs);
    ASSERT_TRUE(run.Ended);
    EXPECT_EQ(run.ExitCode, 0u);
    EXPECT_EQ(ParametersOf(ExpectOneStart(folder_, L"SkarnveilDX10.exe")), L"-mce SkarnvSave-tulmera \"slot 2\"");
}

TEST_F(SilentStartTest, ALineWithoutASwitchIsNotHandedOn) {
    folder_.WriteSettings("SILENT=1\nDEFAULT=0\n");
    // The switch in capitals does not count as the switch, and without it the whole line is
    // dropped, -windowed included.
    RunResult run = harness::RunLauncher(folder_, L"-MCE -windowed", LauncherTimeoutMs);
    ASSERT_TRUE(run.Ended);
    EXPECT_EQ(ParametersOf(ExpectOneStart(folder_, L"SkarnveilDX9.exe")), L"");
}

TEST(EntryCommandLineTest, ProgramNameIsNotPartOfTheEntrysCommandLine) {
    // A folder whose name has a blank and the switch in it: only what follows the
    // program's name, without the blanks and control characters before it, counts.
    GameFolder folder(L"skv game -mce");
    folder.AddStubBuilds();
    folder.WriteSettings("SILENT=1\nDEFAULT=0\n");
    harness::PrepareStubEnvironment(folder);
    // In the third case the blank after \x1f matters to the compiler too: a hex escape takes in
    // all hex digits that follow it.
    struct Case {
        std::wstring commandLine;
        std::wstring parameters;
    } cases[] = {
        {L"\"" + folder.LauncherPath() + L"\"", L""},
        {L"\"" + folder.LauncherPath() + L"\"   \t -mce", L"-mce"},
        {L"\"" + folder.LauncherPath() + L"\"\x01\x1f -mce x", L"-mce x"},
        // The name goes on after its closing quote up to the first blank.
        {L"\"" + folder.LauncherPath() + L"\"-mce", L""},
        {L"\"" + folder.LauncherPath() + L"\"-mce -mce", L"-mce"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "parameters expected: " << c.parameters.size() << " units");
        // The cases share one folder, so the log goes first. On the first pass there may be none,
        // and the failed delete does no harm.
        DeleteFileW(folder.LogPath().c_str());
        // StartLauncher gets the whole command line, program name included, so a case decides what
        // stands directly after the closing quote.
        RunResult run = harness::WaitForEnd(harness::StartLauncher(folder, c.commandLine), LauncherTimeoutMs);
        ASSERT_TRUE(run.Ended);
        EXPECT_EQ(run.ExitCode, 0u);
        StubStart start = ExpectOneStart(folder, L"SkarnveilDX9.exe");
        EXPECT_EQ(ParametersOf(start), c.parameters) << "stub command line: " << start.CommandLine;
    }
}

TEST(EntryCommandLineTest, LongCommandLinesKeepTheirFirst255Characters) {
    GameFolder folder;
    folder.AddStubBuilds();
    folder.WriteSettings("SILENT=1\nDEFAULT=0\n");
    harness::PrepareStubEnvironment(folder);
    // Program part plus one unit for a separator. With the last length below, the line comes to
    // 32766 units, and with its terminating zero to 32767, the most that CreateProcessW takes.
    const size_t nameLength = harness::CommandLineFor(folder, L"").size() + 1;
    for (size_t length : {255u, 256u, 4000u, 32766u - nameLength}) {
        SCOPED_TRACE(length);
        // The parts add up to length: 4 + (length - 5) + 1. At 255 the z is the last unit kept; at
        // 256 it is the first one lost, so a limit that is off by one shows.
        std::wstring arguments = L"-mce" + std::wstring(length - 5, L'a') + L"z";
        DeleteFileW(folder.LogPath().c_str());
        RunResult run = harness::RunLauncher(folder, arguments, LauncherTimeoutMs);
        ASSERT_TRUE(run.Ended);
        EXPECT_EQ(run.ExitCode, 0u);
        EXPECT_EQ(ParametersOf(ExpectOneStart(folder, L"SkarnveilDX9.exe")), arguments.substr(0, 255));
    }
}

TEST(SecondCopyTest, EndsAtOnceWhileTheGuardExists) {
    // The mutex is created without being owned, so the launcher has to go by its existence and not
    // by who holds it.
    HANDLE guard = CreateMutexW(nullptr, FALSE, L"SKVLAUNCHER");
    ASSERT_NE(guard, nullptr);
    GameFolder folder;
    folder.AddStubBuilds();
    folder.WriteSettings("SILENT=1\nDEFAULT=0\n");
    harness::PrepareStubEnvironment(folder);
    for (const wchar_t* arguments : {L"", L"-mce"}) {
        RunResult run = harness::RunLauncher(folder, arguments, LauncherTimeoutMs);
        ASSERT_TRUE(run.Ended);
        EXPECT_EQ(run.ExitCode, 0u);
    }
    ExpectNothingStarted(folder);
    // Closing the last handle removes the named mutex, which the normal start below depends on.
    CloseHandle(guard);

    // Once the guard is gone, the next start runs normally.
    RunResult run = harness::RunLauncher(folder, L"", LauncherTimeoutMs);
    ASSERT_TRUE(run.Ended);
    ExpectOneStart(folder, L"SkarnveilDX9.exe");
}

TEST(MissingBuildTest, StartsNothingAndEndsWithoutABox) {
    GameFolder folder;
    // DEFAULT=0 asks for the DX9 build, but the folder has the DX10 build alone. It must not be
    // taken as a substitute.
    folder.AddStubBuild(L"SkarnveilDX10.exe");
    folder.WriteSettings("SILENT=1\nDEFAULT=0\n");
    harness::PrepareStubEnvironment(folder);
    RunResult run = harness::RunLauncher(folder, L"-mce", LauncherTimeoutMs);
    // A message box would keep the process alive until the time limit, so ending in time is the
    // proof that none was shown.
    ASSERT_TRUE(run.Ended) << "the launcher hung, perhaps on an error box";
    EXPECT_EQ(run.ExitCode, 0u);
    ExpectNothingStarted(folder);
}

TEST(MissingBuildTest, ABuildInTheCurrentFolderIsNeverStarted) {
    // Started from another folder: the settings come from the current folder, the build
    // only from the launcher's own folder, and it runs in the launcher's folder.
    GameFolder game;
    GameFolder elsewhere;
    elsewhere.AddStubBuilds();
    elsewhere.WriteSettings("SILENT=1\nDEFAULT=1\n");
    // The environment is prepared for the launcher's folder, as the checks below look there for
    // starts.
    harness::PrepareStubEnvironment(game);
    RunResult run = harness::RunLauncher(game, L"", LauncherTimeoutMs, elsewhere.Path());
    ASSERT_TRUE(run.Ended);
    EXPECT_EQ(run.ExitCode, 0u);
    ExpectNothingStarted(game);

    // The same run with builds in the launcher's folder does start one, and DEFAULT=1 picks DX10.
    // This shows that the settings from the other folder were in force.
    game.AddStubBuilds();
    run = harness::RunLauncher(game, L"", LauncherTimeoutMs, elsewhere.Path());
    ASSERT_TRUE(run.Ended);
    StubStart start = ExpectOneStart(game, L"SkarnveilDX10.exe");
    EXPECT_EQ(_wcsicmp(start.Program.c_str(), game.File(L"SkarnveilDX10.exe").c_str()), 0);
    EXPECT_EQ(_wcsicmp(start.CurrentFolder.c_str(), game.Path().c_str()), 0);
}

TEST(BadSettingsTest, OddFilesNeitherCrashNorHang) {
    std::string random;
    // A fixed seed gives the same bytes on every run, so a failure can be repeated. Unsigned
    // arithmetic wraps at 32 bits by definition.
    uint32_t state = 99;
    for (int i = 0; i < 100000; ++i) {
        state = state * 1664525u + 1013904223u;
        // The top byte is taken because the low bits of such a generator repeat after short
        // periods. The first state is 1178692198, which gives byte 70.
        char byte = char(state >> 24);
        // Byte 26 is Ctrl+Z, which text-mode reading in the Windows C runtime takes as the end of
        // the file. It would hide the settings lines appended later.
        random += byte == 26 ? '\n' : byte;
    }
    const std::string utf16("\xFF\xFES\0I\0L\0E\0N\0T\0=\0001\0\n\0", 22);
    // The leading line break ends whatever junk line stands before it. If these lines were missed,
    // the defaults would open the window and the run would not end in time; DEFAULT=5 keeps a
    // build from starting.
    const std::string silentWithoutBuild = "\nSILENT=1\nDEFAULT=5\n";
    struct Case {
        const char* what;
        std::string bytes;
    } cases[] = {
        {"random bytes", random + silentWithoutBuild},
        {"one line of 1 MiB", std::string(1 << 20, 'A') + silentWithoutBuild},
        {"UTF-16", utf16 + silentWithoutBuild},
        {"NUL bytes", std::string(4096, '\0') + silentWithoutBuild},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        GameFolder folder;
        folder.AddStubBuilds();
        folder.WriteSettings(c.bytes);
        harness::PrepareStubEnvironment(folder);
        RunResult run = harness::RunLauncher(folder, L"-mce", LauncherTimeoutMs);
        ASSERT_TRUE(run.Ended);
        EXPECT_EQ(run.ExitCode, 0u);
        ExpectNothingStarted(folder);
    }
}

TEST(BadSettingsTest, ASettingsFileLockedAgainstReadingLeavesTheDefaults) {
    // The file asks for a silent start, but cannot be read: the defaults stand, so the
    // window follows and nothing is started.
    GameFolder folder;
    folder.AddStubBuilds();
    folder.WriteSettings("SILENT=1\nDEFAULT=0\n");
    harness::PrepareStubEnvironment(folder);
    // Share mode 0 refuses any other open of the file for as long as this handle lives.
    HANDLE lock = CreateFileW(folder.File(L"SKVLauncher.cfg").c_str(), GENERIC_READ, 0, nullptr,
                              OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(lock, INVALID_HANDLE_VALUE);
    // Started without waiting, because the launcher stays at its window until the test closes it.
    HANDLE launcher = harness::StartLauncher(folder, harness::CommandLineFor(folder, L""));
    ASSERT_NE(launcher, nullptr);
    HWND window = harness::WaitForLauncherWindow(launcher);
    EXPECT_NE(window, nullptr) << "no choice window";
    if (window) PostMessageW(window, WM_CLOSE, 0, 0);
    RunResult run = harness::WaitForEnd(launcher, LauncherTimeoutMs);
    // Released after the launcher's end, so the file stays locked whenever the launcher tries to
    // read it.
    CloseHandle(lock);
    ASSERT_TRUE(run.Ended);
    EXPECT_EQ(run.ExitCode, 0u);
    ExpectNothingStarted(folder);
}

}  // namespace
