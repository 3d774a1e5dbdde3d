// The main menu: polls the mouse until the exit is confirmed or a page button
// naming a program is clicked.
#pragma once

namespace kvy {

void MainLoop();

}  // namespace kvy
