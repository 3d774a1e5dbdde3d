#include "kit/press.h"

#include "kit/services.h"
#include "platform/crt.h"

namespace kvy {
namespace {

// The colours a button wears; constants, so a cycle always ends in the
// resting look whatever the record held before.
struct ButtonLook {
  std::int16_t light, dark, shadow, text;
};
constexpr ButtonLook kPressedLook{0, 15, 0, 15};
constexpr ButtonLook kReleasedLook{15, 0, 0, 15};

void Wear(ButtonRec& button, const ButtonLook& look) {
  button.LightColour = look.light;
  button.DarkColour = look.dark;
  button.ShadowColour = look.shadow;
  button.TextColour = look.text;
}

void Redraw(const ButtonRec& button) {
  MouseHide();
  DrawButton(button);
  MouseShow();
}

}  // namespace

bool PressCycle(ButtonRec& button, int pause_ms) {
  ClickSound();
  // The button sinks: edges swapped and the caption drawn flat, which puts it
  // RaisedTextOffset right of and below where the raised caption stood.
  RaisedText = 0;
  Wear(button, kPressedLook);
  Redraw(button);
  RaisedText = 1;

  // Held: nothing else happens until the left button is no longer down
  // alone (let go, or another button added).
  while (MouseButtonDown(1)) {
  }
  ClickSound();
  if (pause_ms > 0) pc::DelayMs(pause_ms);

  const std::int16_t x = MouseQuery(1);
  const std::int16_t y = MouseQuery(2);

  Wear(button, kReleasedLook);
  Redraw(button);
  return InsideButton(button, x, y);
}

}  // namespace kvy
