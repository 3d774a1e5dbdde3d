// Running a DOS program in the PC emulator (DOSBox). kvydos starts the
// emulator itself, without a shell, with a configuration written for the run
// into a private folder that is removed afterwards: the drives mounted as
// KVY_DRIVES maps them, the current drive and folder, the program with its
// command tail, and its exit code brought back as the error level. The user's
// own emulator configuration is not read and nothing is written into their
// home folder.
#pragma once

#include <filesystem>
#include <optional>
#include <string_view>

#include "shell/seams.h"

namespace kvydos {

// The error level when the emulator is not there or cannot start.
inline constexpr int kNoEmulatorLevel = 1;
// The error level when the emulator ended before the program did (its window
// closed, Ctrl-F9).
inline constexpr int kEndedEarlyLevel = 255;

// Runs a DOS program (call.kind kDos) in the emulator and waits for it; while
// it runs, Ctrl-C and Ctrl-\ reach only the emulator. Gives the program's
// exit code; kNoEmulatorLevel with one line on standard output when no
// emulator is found; kEndedEarlyLevel when the emulator ended first; nothing
// when the emulator did not find the program, as for a missing command.
//   The emulator is KVY_DOSBOX (a path, or a name looked up on PATH) or
// "dosbox" on PATH. Full screen when the display driver file EGAVGA.BGI
// beside the kvydos executable says mode=fullscreen. Sound is emulated but
// reaches no host device unless KVY_DOSBOX_SOUND=on.
std::optional<int> RunInDosbox(const ProgramCall& call);

// The emulator RunInDosbox starts: `setting` (KVY_DOSBOX) when given, a path
// when it holds a '/', else a name looked up on `path`; else "dosbox" on
// `path`. Only an executable regular file counts.
std::optional<std::filesystem::path> FindDosbox(std::string_view setting, std::string_view path);

}  // namespace kvydos
