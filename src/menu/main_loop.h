// The main menu: polls the mouse until the exit is confirmed or a page button
// naming a program is clicked, and carries out the commands of the controls.
#pragma once

#include <cstdint>

namespace kvy {

// Set by the main loop when a page button naming a program was chosen; the
// run reads them to pick its ending.
extern std::uint8_t LaunchRequested;
extern std::uint8_t LaunchIndex;  // 0-19, the chosen PageBuffer entry

// Draws the main screen and polls. Ends with LaunchRequested 1 and
// LaunchIndex set, or after a confirmed exit with LaunchRequested unchanged.
void MainLoop();

// The page turn: page CurrentPage loaded from the data file, then only the
// page label and controls 6-26 redrawn. Saves nothing.
void ShowPage();

}  // namespace kvy
