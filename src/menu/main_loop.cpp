// Placeholder main loop.
#include "menu/main_loop.h"

namespace kvy {
void MainLoop() {}
}  // namespace kvy
