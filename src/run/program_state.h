// The launcher's own state, spread over the folders that write it, put back
// as it is when the program starts. A test fixture calls this before and
// after each test, so no test sees what an earlier one left behind.
#pragma once

namespace kvy {

// Sets every program state global to its value at process start: the launch
// request and index (menu), the raised-text globals (kit), the clock caption
// (menu), the program's folder and drive (run) and the store (PageBuffer,
// CurrentPage). The platform layer has its own reset, pc::ResetMachine.
void ResetProgramState();

}  // namespace kvy
