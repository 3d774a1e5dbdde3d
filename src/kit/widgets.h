// The five widget kinds every picture is made of, as plain records of signed
// 16-bit integers with a caption, and one drawing procedure per kind. The
// drawing procedures only draw: they do not hide the pointer (callers wrap
// them in MouseHide/MouseShow), clear nothing outside their rectangle and
// change no record.
#pragma once

#include <cstdint>
#include <string_view>

#include "platform/counted_string.h"

namespace kvy {

using CaptionText = pc::CountedString<255>;

// An inset box: text fields, list areas, plain coloured areas.
struct FieldBox {
  std::int16_t Left = 0, Top = 0, Width = 0, Height = 0;
  std::int16_t TopLeftColour = 0, BottomRightColour = 0, FillColour = 0;
};

// A bevelled panel: a raised outer frame and a sunken inner frame.
struct PanelBox {
  std::int16_t Left = 0, Top = 0, Width = 0, Height = 0;
  std::int16_t Bevel = 0;
  std::int16_t LightColour = 0, DarkColour = 0, FillColour = 0;
};

// A dialog window with a title bar.
struct WindowRec {
  std::int16_t Left = 0, Top = 0, Width = 0, Height = 0;
  std::int16_t Bevel = 0, TitleBarHeight = 0;
  std::int16_t LightColour = 0, DarkColour = 0, FaceColour = 0, TitleBarColour = 0;
  std::int16_t ShadowColour = 0, TextColour = 0;
  CaptionText Caption;
};

// A push button.
struct ButtonRec {
  std::int16_t Left = 0, Top = 0, Width = 0, Height = 0;
  std::int16_t LightColour = 0, DarkColour = 0, FaceColour = 0;
  std::int16_t ShadowColour = 0, TextColour = 0;
  CaptionText Caption;
};

// A text label on a bar of its background colour.
struct LabelRec {
  std::int16_t Left = 0, Top = 0;
  std::int16_t BackColour = 0, ShadowColour = 0, TextColour = 0;
  CaptionText Caption;
};

// When 1, captions of windows, buttons and labels are drawn raised: in the
// shadow colour at their place, then in the text colour RaisedTextOffset
// pixels up and left. When 0, once, flat, in the text colour.
extern std::uint8_t RaisedText;
extern std::int16_t RaisedTextOffset;

// Where a caption's top-left corner goes, from the text's width TW and
// height TH. The sums are formed in 32-bit signed arithmetic, the halving
// truncates toward zero, and the result is taken as a signed 16-bit value.
struct TextPlace {
  std::int16_t x = 0, y = 0;
  bool operator==(const TextPlace&) const = default;
};
TextPlace ButtonCaptionPlace(const ButtonRec& button, std::uint16_t tw, std::uint16_t th);
TextPlace WindowCaptionPlace(const WindowRec& window, std::uint16_t tw, std::uint16_t th);

// The bar painted behind a label: from (L - O, T - O) when raised, from
// (L, T) when flat, to (L + TW, T + TH), with O = RaisedTextOffset.
struct BarCorners {
  std::int16_t left = 0, top = 0, right = 0, bottom = 0;
  bool operator==(const BarCorners&) const = default;
};
BarCorners LabelBar(const LabelRec& label, bool raised, std::int16_t offset, std::uint16_t tw,
                    std::uint16_t th);

// Each takes its record by value and draws it in the current text style,
// leaving the current colour and fill style at the last values it set.
void DrawField(FieldBox box);
void DrawPanel(PanelBox panel);
void DrawWindow(WindowRec window);
void DrawButton(ButtonRec button);
void DrawLabel(LabelRec label);

// A button in the colours every button of the program rests in: light edge
// 15, dark edge 0, face 8, caption shadow 0, caption 15.
ButtonRec RestingButton(std::int16_t left, std::int16_t top, std::int16_t width,
                        std::int16_t height, std::string_view caption);
// A label in white with a black shadow on a bar of `back`.
LabelRec WhiteLabel(std::int16_t left, std::int16_t top, std::int16_t back, std::string_view text);

// Left <= x <= Left + Width and Top <= y <= Top + Height, signed 16-bit.
bool InsideButton(const ButtonRec& button, std::int16_t x, std::int16_t y);

}  // namespace kvy
