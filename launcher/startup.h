// The entry's decisions before any window: the kept command line and the course.
#pragma once

#include <stdint.h>

// Capacity of KeptCommandLine in UTF-16 units, terminator included.
const int KeptCommandLineCapacity = 256;

// The command line, kept when it carries the save switch or the media-centre switch.
extern wchar_t KeptCommandLine[KeptCommandLineCapacity];

extern const wchar_t SaveSwitch[];         // "SkarnvSave-tulmera"
extern const wchar_t MediaCenterSwitch[];  // "-mce"
extern const wchar_t DirectX9BuildFileName[];
extern const wchar_t DirectX10BuildFileName[];
extern const wchar_t MediaCenterShellPath[];  // "%SystemRoot%\ehome\ehshell.exe"

enum LaunchCourse {
    CourseChoiceWindow,
    CourseDirectX9Build,
    CourseDirectX10Build,
    CourseNothing,
};

// True when the command line is not empty and holds either switch anywhere
// (case-sensitive, no regard to word boundaries).
bool CommandLineHasSwitch(const wchar_t* commandLine);

// The course that SILENT and DEFAULT give.
LaunchCourse ChooseLaunchCourse(int32_t silent, int32_t defaultBuild);

// Copies the command line into KeptCommandLine when it carries a switch. A line longer
// than KeptCommandLineCapacity - 1 units keeps its first KeptCommandLineCapacity - 1.
void KeepCommandLine(const wchar_t* commandLine);

// Starts the named build from the launcher's own folder, handing it KeptCommandLine
// as its parameters. Does not wait for it; a missing build starts nothing.
bool StartGameBuild(const wchar_t* buildFileName);

// Opens the media-centre shell, when the system has one. Does not wait for it and
// reports nothing.
bool ReturnToMediaCenter();
