#include "kit/widgets.h"

#include "platform/graph.h"

namespace kvy {

std::uint8_t RaisedText = 1;
std::int16_t RaisedTextOffset = 4;

namespace {

// A coordinate formed in 32-bit arithmetic, taken as signed 16-bit (the
// conversion wraps modulo 2^16).
std::int16_t Coord(std::int32_t value) {
  return static_cast<std::int16_t>(value);
}

void BarIn(std::int16_t colour, std::int32_t left, std::int32_t top, std::int32_t right,
           std::int32_t bottom) {
  pc::SetFillStyle(pc::kSolidFill, colour);
  pc::Bar(Coord(left), Coord(top), Coord(right), Coord(bottom));
}

void LineOf(std::int32_t x1, std::int32_t y1, std::int32_t x2, std::int32_t y2) {
  pc::Line(Coord(x1), Coord(y1), Coord(x2), Coord(y2));
}

// The inset box of a field or a button: the inside, then top and left in one
// colour, then bottom and right in the other, so the two far corners take the
// second colour. A box less than 2 wide or high has no inside; its inside
// bar would have crossed corners and spill past the edges, so none is drawn.
void DrawInsetBox(std::int32_t l, std::int32_t t, std::int32_t w, std::int32_t h,
                  std::int16_t top_left, std::int16_t bottom_right, std::int16_t fill) {
  pc::SetFillStyle(pc::kSolidFill, fill);
  if (w >= 2 && h >= 2) pc::Bar(Coord(l + 1), Coord(t + 1), Coord(l + w - 1), Coord(t + h - 1));
  pc::SetColor(top_left);
  LineOf(l, t, l + w, t);
  LineOf(l, t, l, t + h);
  pc::SetColor(bottom_right);
  LineOf(l, t + h, l + w, t + h);
  LineOf(l + w, t + h, l + w, t);
}

// A raised outer frame and, `bevel` pixels inside it, a sunken inner frame.
void DrawBevelled(std::int32_t l, std::int32_t t, std::int32_t w, std::int32_t h, std::int32_t b,
                  std::int16_t light, std::int16_t dark, std::int16_t fill) {
  BarIn(fill, l, t, l + w, t + h);
  pc::SetColor(light);
  LineOf(l, t, l + w, t);
  LineOf(l, t, l, t + h);
  LineOf(l + b, t + h - b, l + w - b, t + h - b);
  LineOf(l + w - b, t + h - b, l + w - b, t + b);
  pc::SetColor(dark);
  LineOf(l, t + h, l + w, t + h);
  LineOf(l + w, t + h, l + w, t);
  LineOf(l + b, t + b, l + w - b, t + b);
  LineOf(l + b, t + b, l + b, t + h - b);
}

// A window's or button's caption at its place: raised, the shadow there and
// the text RaisedTextOffset up and left; flat, the text there only.
void DrawCaption(TextPlace at, std::int16_t shadow, std::int16_t text, std::string_view caption) {
  if (RaisedText == 1) {
    pc::SetColor(shadow);
    pc::OutTextXY(at.x, at.y, caption);
    pc::SetColor(text);
    pc::OutTextXY(Coord(at.x - RaisedTextOffset), Coord(at.y - RaisedTextOffset), caption);
  } else {
    pc::SetColor(text);
    pc::OutTextXY(at.x, at.y, caption);
  }
}

}  // namespace

TextPlace ButtonCaptionPlace(const ButtonRec& button, std::uint16_t tw, std::uint16_t th) {
  const std::int32_t w = button.Width, h = button.Height;
  return {Coord(button.Left + 1 + ((w + 2) - std::int32_t{tw}) / 2),
          Coord(button.Top + 1 + ((h + 2) - std::int32_t{th}) / 2)};
}

TextPlace WindowCaptionPlace(const WindowRec& window, std::uint16_t tw, std::uint16_t th) {
  const std::int32_t b = window.Bevel;
  return {Coord(window.Left + b + 1 + ((window.Width - 2 * b) - std::int32_t{tw}) / 2),
          Coord(window.Top + b + 1 + ((window.TitleBarHeight + b) - std::int32_t{th}) / 2)};
}

BarCorners LabelBar(const LabelRec& label, bool raised, std::int16_t offset, std::uint16_t tw,
                    std::uint16_t th) {
  const std::int32_t o = raised ? offset : 0;
  return {Coord(label.Left - o), Coord(label.Top - o), Coord(label.Left + std::int32_t{tw}),
          Coord(label.Top + std::int32_t{th})};
}

void DrawField(FieldBox box) {
  DrawInsetBox(box.Left, box.Top, box.Width, box.Height, box.TopLeftColour, box.BottomRightColour,
               box.FillColour);
}

void DrawPanel(PanelBox panel) {
  DrawBevelled(panel.Left, panel.Top, panel.Width, panel.Height, panel.Bevel, panel.LightColour,
               panel.DarkColour, panel.FillColour);
}

void DrawWindow(WindowRec window) {
  const std::string_view caption = window.Caption.View();
  const TextPlace at = WindowCaptionPlace(window, pc::TextWidth(caption), pc::TextHeight(caption));
  const std::int32_t l = window.Left, t = window.Top, b = window.Bevel;
  DrawBevelled(l, t, window.Width, window.Height, b, window.LightColour, window.DarkColour,
               window.FaceColour);
  BarIn(window.TitleBarColour, l + b + 1, t + b + 1, l + window.Width - b - 1,
        t + b + 1 + window.TitleBarHeight);
  DrawCaption(at, window.ShadowColour, window.TextColour, caption);
}

void DrawButton(ButtonRec button) {
  const std::string_view caption = button.Caption.View();
  const TextPlace at = ButtonCaptionPlace(button, pc::TextWidth(caption), pc::TextHeight(caption));
  DrawInsetBox(button.Left, button.Top, button.Width, button.Height, button.LightColour,
               button.DarkColour, button.FaceColour);
  DrawCaption(at, button.ShadowColour, button.TextColour, caption);
}

void DrawLabel(LabelRec label) {
  const std::string_view caption = label.Caption.View();
  const bool raised = RaisedText == 1;
  const BarCorners bar =
      LabelBar(label, raised, RaisedTextOffset, pc::TextWidth(caption), pc::TextHeight(caption));
  BarIn(label.BackColour, bar.left, bar.top, bar.right, bar.bottom);
  if (raised) {
    pc::SetColor(label.ShadowColour);
    pc::OutTextXY(label.Left, label.Top, caption);
    pc::SetColor(label.TextColour);
    pc::OutTextXY(bar.left, bar.top, caption);
  } else {
    pc::SetColor(label.TextColour);
    pc::OutTextXY(label.Left, label.Top, caption);
  }
}

ButtonRec RestingButton(std::int16_t left, std::int16_t top, std::int16_t width,
                        std::int16_t height, std::string_view caption) {
  ButtonRec b{left, top, width, height, 15, 0, 8, 0, 15, {}};
  b.Caption.Assign(caption);
  return b;
}

LabelRec WhiteLabel(std::int16_t left, std::int16_t top, std::int16_t back, std::string_view text) {
  LabelRec l{left, top, back, 0, 15, {}};
  l.Caption.Assign(text);
  return l;
}

bool InsideButton(const ButtonRec& button, std::int16_t x, std::int16_t y) {
  return button.Left <= x && x <= button.Left + button.Width && button.Top <= y &&
         y <= button.Top + button.Height;
}

}  // namespace kvy
