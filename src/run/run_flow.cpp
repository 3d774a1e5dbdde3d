// Placeholder run flow.
#include "run/run_flow.h"

#include "platform/machine.h"

namespace kvy {

std::uint8_t LaunchRequested = 0;
std::uint8_t LaunchIndex = 0;

void RunProgram() { pc::ExitProgram(1); }

}  // namespace kvy
