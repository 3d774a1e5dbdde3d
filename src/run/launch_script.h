// The launch script kvy20run.bat: three lines that switch to a button's drive
// and folder and run its program with its parameters. The wrapper batch file
// calls it after a menu run that ended with a launch.
#pragma once

#include <string_view>

#include "platform/counted_string.h"
#include "store/store.h"

namespace kvy {

inline constexpr std::string_view LaunchScriptName = "kvy20run.bat";

// The longest line is the file name, a blank and the parameters (140).
using ScriptLine = pc::CountedString<255>;

// Line 1-3 of the script for `entry`, without the line end:
//   1  the first two characters of the directory (the drive change)
//   2  "cd " and the directory, with a "\" added when it is shorter than 3
//   3  the file name, one blank, the parameters
// Fields are taken as stored, at most their capacity; a control character
// (below 32) inside one is written as a blank so it cannot break the lines.
ScriptLine LaunchScriptLine(const ButtonEntry& entry, int line);

// Writes the script for PageBuffer entry LaunchIndex to the current folder.
void WriteLaunchScript();

}  // namespace kvy
