// Placeholder widget drawing.
#include "kit/widgets.h"

namespace kvy {

std::uint8_t RaisedText = 1;
std::int16_t RaisedTextOffset = 4;

void DrawField(FieldBox) {}
void DrawPanel(PanelBox) {}
void DrawWindow(WindowRec) {}
void DrawButton(ButtonRec) {}
void DrawLabel(LabelRec) {}
bool InsideButton(const ButtonRec& b, std::int16_t x, std::int16_t y) {
  return b.Left <= x && x <= b.Left + b.Width && b.Top <= y && y <= b.Top + b.Height;
}

}  // namespace kvy
