/*
 * Polls until a mouse press on a page button completes its press cycle, then returns that button's
 * zero-based number: control 6 gives 0, control 25 gives 19. Presses elsewhere are ignored.
 */
#include "menu/picker.h"

#include "kit/press.h"
#include "kit/services.h"
#include "menu/main_screen.h"
#include "store/store.h"

namespace kvy {

std::uint8_t PickButton() {
  for (;;) {
    if (!MouseButtonDown(1)) continue;
    const std::int16_t x = MouseQuery(1);
    const std::int16_t y = MouseQuery(2);
    bool chosen = false;
    std::uint8_t result = 0;
    for (int i = kFirstPageControl; i < kFirstPageControl + kPageButtons; ++i) {
      if (InsideButton(MainControls[i], x, y) && PressCycle(MainControls[i], 0)) {
        result = static_cast<std::uint8_t>(i - kFirstPageControl);
        chosen = true;
      }
    }
    if (chosen) return result;
  }
}

}  // namespace kvy
