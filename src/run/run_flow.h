// One start of the program, from the removal of a stale launch script to the
// exit code: the refusal without a mouse driver, the installer, or a menu run
// that ends with a launch hand-off or a plain exit.
#pragma once

#include <string_view>

namespace kvy {

// The one first argument that makes a start a menu run; the wrapper batch
// file passes it.
inline constexpr std::string_view WrapperMarker = "KlonvyStart";
static_assert(WrapperMarker.size() == 11);

// The whole start; ends through pc::ExitProgram and never returns.
[[noreturn]] void RunProgram();

// The steps of a start, in the order RunProgram takes them.

// Creates, closes and deletes kvy20run.bat, so no start leaves an earlier
// launch script behind.
void RemoveStaleLaunchScript();
// Without a mouse driver: the two refusal lines and exit code 1.
void RefuseWithoutMouse();
// Graphics on, pointer shown, flags cleared, store opened, captions and clock
// set: everything before the main loop.
void StartMenuRun();
// InitGraph with VGA 640x480 and the driver file from the current folder.
void StartGraphics();
// The page number stored, graphics closed, then one of the two endings.
[[noreturn]] void EndMenuRun();
// The banner, the launch script for entry LaunchIndex, exit code 0.
[[noreturn]] void LaunchEnding();
// The goodbye line, a key awaited, exit code 0.
[[noreturn]] void ExitEnding();

}  // namespace kvy
