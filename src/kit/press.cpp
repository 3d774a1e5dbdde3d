// Placeholder press cycle.
#include "kit/press.h"

namespace kvy {
bool PressCycle(ButtonRec&, int) { return false; }
}  // namespace kvy
