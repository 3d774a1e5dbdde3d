// The installer: a short text-mode dialogue that writes the wrapper batch file
// KVY.BAT into the program's folder. The wrapper runs the menu with the
// WrapperMarker in a loop and calls the launch script between two runs.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/counted_string.h"

namespace kvy {

inline constexpr std::string_view WrapperBatchName = "KVY.BAT";

// The program's folder ("C:\KVY", or "C:" for a root) and its drive letter.
extern pc::CountedString<255> ProgramDir;
extern pc::CountedString<1> ProgramDrive;

// Explains itself, shows the program's folder and asks y or n. On n it ends
// the program with exit code 1 having written nothing; on y it writes the
// wrapper batch file and returns.
void RunInstaller();

// ProgramDir := the program's path cut at its last backslash; ProgramDrive
// := its first character. A path without a backslash names a program in the
// current folder of its drive ("KVY20.EXE", "C:KVY20.EXE"): ProgramDir is
// then that folder. An empty path gives an empty ProgramDir and drive.
void FindProgramDir();

// Waits for y or n, either case (an extended key counts by its second byte);
// other keys are dropped unseen. Ends the console line; true for y.
bool AskYesNo();

// Writes ProgramDir\KVY.BAT, 14 lines, truncating an existing one.
void WriteWrapperBatch();

// For tests: the program path FindProgramDir uses instead of pc::ProgramPath
// (the test binary lies outside the test's drives); nullopt restores it.
void SetProgramPathForTests(std::optional<std::string> path);

}  // namespace kvy
