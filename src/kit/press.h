// The press cycle every push button answers the mouse with: it sinks with a
// click when the left button goes down on it, stays down while held, rises
// with a second click when let go, and counts as clicked only when released
// on it.
#pragma once

#include <cstdint>

#include "kit/widgets.h"

namespace kvy {

// Plays the cycle on `button` (the caller has seen the left button down with
// the press point inside it). `pause_ms` passes after the release click,
// before the release point is read. True when the release point lies inside.
bool PressCycle(ButtonRec& button, int pause_ms);

}  // namespace kvy
