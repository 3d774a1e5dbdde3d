// Mouse and keyboard services over the mouse driver and the console: probing
// for the driver, showing and hiding the pointer, reading the pointer, the
// click sound, and dropping or awaiting keys. Nothing here waits for the user
// except WaitKey.
#pragma once

#include <cstdint>

namespace kvy {

// Resets the driver; true when one answers (and then resets it once more).
bool MousePresent();
void MouseReset();
// Three driver calls each.
void MouseShow();
void MouseHide();
// One fresh driver reading: x for 1, y for 2, the button bits for 3.
std::int16_t MouseQuery(int selector);
// True when the whole button state equals `selector` (1 = left alone).
bool MouseButtonDown(int selector);
// 2000 Hz for one millisecond.
void ClickSound();
// Fifteen rounds of dropping one waiting key code.
void FlushKeys();
// FlushKeys, then waits for one key code and drops it.
void WaitKey();

}  // namespace kvy
