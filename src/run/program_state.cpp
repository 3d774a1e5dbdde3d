/*
 * Assigns starting values to globals owned by several folders; a new global needs its line here
 * too.
 */
#include "run/program_state.h"

#include "kit/widgets.h"
#include "menu/main_loop.h"
#include "menu/main_screen.h"
#include "run/installer.h"
#include "store/store.h"

namespace kvy {

void ResetProgramState() {
  LaunchRequested = 0;
  LaunchIndex = 0;
  // The same pair that StartMenuRun sets.
  RaisedText = 1;
  RaisedTextOffset = 4;
  ClockText.Clear();
  ProgramDir.Clear();
  ProgramDrive.Clear();
  ResetStore();
}

}  // namespace kvy
