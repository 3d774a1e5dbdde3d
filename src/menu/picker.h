// The button picker: the edit and delete commands let the user choose one of
// the 20 page buttons by clicking it on the main screen.
#pragma once

#include <cstdint>

namespace kvy {

// Waits until one of the page buttons (controls 6-25) has been clicked and
// gives its index 0-19. No cancel; the clock stands still and typed keys stay
// pending while it waits.
std::uint8_t PickButton();

}  // namespace kvy
