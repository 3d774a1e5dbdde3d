// The five widget kinds against the pixels their drawing defines, and the
// caption-place arithmetic.
#include "kit/widgets.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ostream>
#include <string>

#include "kit_fixture.h"
#include "platform/graph.h"

namespace kvytest {
namespace {

using kvy::BarCorners;
using kvy::TextPlace;

// ---- Caption places: pure arithmetic ----

struct ButtonPlaceCase {
  // Becomes part of the test's name, so it must be unique and made of letters and digits.
  const char* name;
  std::int16_t left, top, width, height;
  std::uint16_t tw, th;
  TextPlace place;
};
// GoogleTest prints a failing case through this; without it the struct would appear as raw bytes.
std::ostream& operator<<(std::ostream& os, const ButtonPlaceCase& c) {
  return os << c.name;
}

class ButtonCaptionPlaceTest : public ::testing::TestWithParam<ButtonPlaceCase> {};

TEST_P(ButtonCaptionPlaceTest, Place) {
  const ButtonPlaceCase& c = GetParam();
  kvy::ButtonRec b;
  b.Left = c.left, b.Top = c.top, b.Width = c.width, b.Height = c.height;
  const TextPlace got = kvy::ButtonCaptionPlace(b, c.tw, c.th);
  EXPECT_EQ(got.x, c.place.x);
  EXPECT_EQ(got.y, c.place.y);
}

// The 102 and 32 below are Width + 2 and Height + 2, and the centring starts one pixel past the
// corner. In the last case y is 0 + 1 + (2 - 0) div 2 = 2.
INSTANTIATE_TEST_SUITE_P(Arithmetic, ButtonCaptionPlaceTest,
                         ::testing::Values(
                             // 20 + 1 + (102 - 40) div 2; 10 + 1 + (32 - 9) div 2
                             ButtonPlaceCase{"Centred", 20, 10, 100, 30, 40, 9, {52, 22}},
                             // (102 - 105) div 2 is -1, truncated toward zero, so x = L
                             ButtonPlaceCase{"WiderThanButton", 20, 10, 100, 30, 105, 9, {20, 22}},
                             // a width above 32767 is unsigned: (102 - 40000) div 2 = -19949
                             ButtonPlaceCase{
                                 "HugeUnsignedWidth", 20, 10, 100, 30, 40000, 9, {-19928, 22}},
                             // 32767 + 1 + 51 wraps to a negative 16-bit coordinate
                             ButtonPlaceCase{"WrapsTo16Bits", 32767, 0, 100, 0, 0, 0, {-32717, 2}}),
                         [](const auto& p) { return std::string(p.param.name); });

// The text is centred between the bevels: 181 is 175 + 5 + 1 and 280 is 290 - 2 * 5. Text larger
// than its space starts before it: 181 - 2 = 179 and 171 - 1 = 170.
TEST(WindowCaptionPlaceTest, HeadingDialogTitleAndAnOverWideTitle) {
  kvy::WindowRec w;
  w.Left = 175, w.Top = 165, w.Width = 290, w.Height = 150, w.Bevel = 5, w.TitleBarHeight = 20;
  // x = 181 + (280 - 120) div 2, y = 171 + (25 - 10) div 2
  EXPECT_EQ(kvy::WindowCaptionPlace(w, 120, 10), (TextPlace{261, 178}));
  // (280 - 285) div 2 is -2, not -3; (25 - 28) div 2 is -1
  EXPECT_EQ(kvy::WindowCaptionPlace(w, 285, 28), (TextPlace{179, 170}));
}

// Raising moves only the left and top edges, here by 4 from (10, 20) to (6, 16); right and bottom
// stay at 10 + 30 and 20 + 9. The last check wraps in 16 bits: 32760 + 20 = 32780, less 65536 is
// -32756.
TEST(LabelBarTest, RaisedStartsOffsetUpLeftFlatAtTheCorner) {
  kvy::LabelRec l;
  l.Left = 10, l.Top = 20;
  EXPECT_EQ(kvy::LabelBar(l, true, 4, 30, 9), (BarCorners{6, 16, 40, 29}));
  EXPECT_EQ(kvy::LabelBar(l, false, 4, 30, 9), (BarCorners{10, 20, 40, 29}));
  EXPECT_EQ(kvy::LabelBar(l, false, 4, 0, 9), (BarCorners{10, 20, 10, 29}));  // empty text
  l.Left = 32760;
  EXPECT_EQ(kvy::LabelBar(l, false, 4, 20, 9).right, -32756);
}

// ---- Drawing: every pixel of the screen ----

class WidgetDrawTest : public KitTest {};

// Width and height are distances between the edge lines, so a box covers one pixel more each way:
// 639 by 479 at (0, 0) fills 640 by 480 pixels.
struct FieldCase {
  const char* name;
  std::int16_t left, top, width, height;
};
std::ostream& operator<<(std::ostream& os, const FieldCase& c) {
  return os << c.name;
}

// KitTest already brings in the GoogleTest base class, so only the parameter interface is added;
// TestWithParam would bring in a second one.
class FieldDrawTest : public KitTest, public ::testing::WithParamInterface<FieldCase> {};

TEST_P(FieldDrawTest, FillThenTopLeftThenBottomRight) {
  const FieldCase& c = GetParam();
  kvy::FieldBox f;
  f.Left = c.left, f.Top = c.top, f.Width = c.width, f.Height = c.height;
  f.TopLeftColour = 14, f.BottomRightColour = 2, f.FillColour = 1;
  kvy::DrawField(f);
  const int l = c.left, t = c.top, r = c.left + c.width, b = c.top + c.height;
  EXPECT_TRUE(ScreenIs([&](int x, int y) {
    // The checks run from the last step drawn to the first. In the ordinary case, with edges 100,
    // 50, 160 and 70, the pixels (160, 50) and (100, 70) are 2 and (100, 50) is 14.
    if (x < l || x > r || y < t || y > b) return kGround;
    if (x == r || y == b) return 2;  // drawn last, so it owns both far corners
    if (x == l || y == t) return 14;
    return 1;
  }));
}

// OnePixelWide has two columns: 200 is colour 14 except in the bottom row, 201 is colour 2, and
// there is no room for fill. In SinglePoint all edges meet in one pixel, which ends as 2.
INSTANTIATE_TEST_SUITE_P(Shapes, FieldDrawTest,
                         ::testing::Values(FieldCase{"Ordinary", 100, 50, 60, 20},
                                           FieldCase{"AtScreenCorner", 0, 0, 639, 479},
                                           FieldCase{"OnePixelWide", 200, 200, 1, 5},
                                           FieldCase{"SinglePoint", 300, 300, 0, 0}),
                         [](const auto& p) { return std::string(p.param.name); });

// Raised outer frame, sunken inner frame `b` inside it; the dark lines are
// drawn last, so they own the corners where the colours meet.
int PanelPixel(int x, int y, int l, int t, int w, int h, int b, int fill) {
  // The first matching line wins, so dark is tested before light wherever the two share a corner.
  if (x < l || x > l + w || y < t || y > t + h) return kGround;
  if (x == l + w || y == t + h) return 0;
  if (x == l || y == t) return 15;
  // With l = 40, w = 200 and b = 3 the inner frame runs from x = 43 to 237; with t = 30 and h =
  // 90, from y = 33 to 117. Its corners (237, 33) and (43, 117) are dark, because the top and left
  // are tested first.
  const bool in_inner = x >= l + b && x <= l + w - b && y >= t + b && y <= t + h - b;
  if (in_inner && (x == l + b || y == t + b)) return 0;
  if (in_inner && (x == l + w - b || y == t + h - b)) return 15;
  return fill;
}

class PanelDrawTest : public KitTest, public ::testing::WithParamInterface<int> {};

TEST_P(PanelDrawTest, OuterRaisedInnerSunkenAtBevel) {
  const int bevel = GetParam();
  kvy::PanelBox p;
  p.Left = 40, p.Top = 30, p.Width = 200, p.Height = 90, p.Bevel = static_cast<std::int16_t>(bevel);
  p.LightColour = 15, p.DarkColour = 0, p.FillColour = 8;
  kvy::DrawPanel(p);
  EXPECT_TRUE(ScreenIs([&](int x, int y) { return PanelPixel(x, y, 40, 30, 200, 90, bevel, 8); }));
}

INSTANTIATE_TEST_SUITE_P(Bevels, PanelDrawTest, ::testing::Values(3, 5));

// The tests repeat this geometry as plain numbers, so a change here must be made there too.
kvy::WindowRec HeadingWindow(std::string_view title) {
  kvy::WindowRec w;
  w.Left = 175, w.Top = 165, w.Width = 290, w.Height = 150, w.Bevel = 5, w.TitleBarHeight = 20;
  w.LightColour = 15, w.DarkColour = 0, w.FaceColour = 8, w.TitleBarColour = 4;
  w.ShadowColour = 0, w.TextColour = 15;
  w.Caption = title;
  return w;
}

TEST_F(WidgetDrawTest, WindowIsAPanelWithATitleBarAndNothingElseWhenUntitled) {
  kvy::DrawWindow(HeadingWindow(""));
  EXPECT_TRUE(ScreenIs([](int x, int y) {
    // The bar fills the space just inside the inner frame: x from 175 + 5 + 1 = 181 to 465 - 5 - 1
    // = 459, y from 171 to 171 + 20 = 191.
    if (x >= 181 && x <= 459 && y >= 171 && y <= 191) return 4;  // title bar, 20 + 1 rows
    return PanelPixel(x, y, 175, 165, 290, 150, 5, 8);
  }));
}

// Light top and left with dark bottom and right give the unpressed look; the screenshot test swaps
// the two for a held button.
kvy::ButtonRec RestingButton(std::string_view caption) {
  kvy::ButtonRec b;
  b.Left = 20, b.Top = 40, b.Width = 100, b.Height = 30;
  b.LightColour = 15, b.DarkColour = 0, b.FaceColour = 8, b.ShadowColour = 0, b.TextColour = 15;
  b.Caption = caption;
  return b;
}

TEST_F(WidgetDrawTest, UncaptionedButtonIsItsInsetBoxOnly) {
  kvy::DrawButton(RestingButton(""));
  EXPECT_TRUE(ScreenIs([](int x, int y) {
    if (x < 20 || x > 120 || y < 40 || y > 70) return kGround;
    if (x == 120 || y == 70) return 0;
    if (x == 20 || y == 40) return 15;
    return 8;
  }));
}

// The caption drawn by hand at the place the arithmetic gives: raised, the
// shadow there and then the text offset up and left; flat, the text only.
void ReferenceCaption(TextPlace at, int shadow, int text, std::string_view caption, bool raised) {
  if (raised) {
    // The shadow goes first so that the text covers it where the two overlap.
    pc::SetColor(shadow);
    pc::OutTextXY(at.x, at.y, caption);
    pc::SetColor(text);
    pc::OutTextXY(static_cast<std::int16_t>(at.x - 4), static_cast<std::int16_t>(at.y - 4),
                  caption);
  } else {
    pc::SetColor(text);
    pc::OutTextXY(at.x, at.y, caption);
  }
}

class CaptionDrawTest : public KitTest, public ::testing::WithParamInterface<bool> {};

TEST_P(CaptionDrawTest, ButtonCaptionAtItsPlace) {
  const bool raised = GetParam();
  kvy::ButtonRec b = RestingButton("Cancel");
  b.ShadowColour = 1, b.TextColour = 14;  // distinct, to see which copy is where
  // The place comes from the function itself, whose arithmetic ButtonCaptionPlaceTest checks with
  // fixed numbers; this test is about the drawing.
  const TextPlace at = kvy::ButtonCaptionPlace(b, pc::TextWidth("Cancel"), pc::TextHeight(""));
  kvy::DrawButton(RestingButton(""));
  ReferenceCaption(at, 1, 14, "Cancel", raised);
  // The reference is built on the same screen, so it must be copied before Paint wipes it for the
  // real drawing.
  const Pixels reference = Snapshot();

  Paint(kGround);
  kvy::RaisedText = raised ? 1 : 0;
  kvy::DrawButton(b);
  EXPECT_TRUE(ScreenIs(reference));
}

TEST_P(CaptionDrawTest, WindowCaptionAtItsPlace) {
  const bool raised = GetParam();
  kvy::WindowRec w = HeadingWindow("Page Heading");
  w.ShadowColour = 1, w.TextColour = 14;
  const TextPlace at =
      kvy::WindowCaptionPlace(w, pc::TextWidth("Page Heading"), pc::TextHeight(""));
  kvy::DrawWindow(HeadingWindow(""));
  ReferenceCaption(at, 1, 14, "Page Heading", raised);
  const Pixels reference = Snapshot();

  Paint(kGround);
  // RaisedText is a global that DrawWindow does not take as an argument, so it is set before the
  // call.
  kvy::RaisedText = raised ? 1 : 0;
  kvy::DrawWindow(w);
  EXPECT_TRUE(ScreenIs(reference));
}

TEST_P(CaptionDrawTest, LabelBarCoversOnlyItsTextBox) {
  const bool raised = GetParam();
  kvy::LabelRec l;
  l.Left = 300, l.Top = 200, l.BackColour = 8, l.ShadowColour = 1, l.TextColour = 14;
  l.Caption.Assign("Page 3");
  const int tw = pc::TextWidth("Page 3"), th = pc::TextHeight("");
  const int o = raised ? 4 : 0;
  // The expected bar is written out here instead of calling LabelBar: raised it starts at (296,
  // 196), flat at (300, 200), and it ends at (300 + tw, 200 + th) either way.
  pc::SetFillStyle(pc::kSolidFill, 8);
  pc::Bar(static_cast<std::int16_t>(300 - o), static_cast<std::int16_t>(200 - o),
          static_cast<std::int16_t>(300 + tw), static_cast<std::int16_t>(200 + th));
  if (raised) {
    pc::SetColor(1);
    pc::OutTextXY(300, 200, "Page 3");
  }
  pc::SetColor(14);
  pc::OutTextXY(static_cast<std::int16_t>(300 - o), static_cast<std::int16_t>(200 - o), "Page 3");
  const Pixels reference = Snapshot();

  Paint(kGround);
  kvy::RaisedText = raised ? 1 : 0;
  kvy::DrawLabel(l);
  EXPECT_TRUE(ScreenIs(reference));
}

INSTANTIATE_TEST_SUITE_P(Looks, CaptionDrawTest, ::testing::Values(true, false),
                         [](const auto& p) { return p.param ? "Raised" : "Flat"; });

TEST_F(WidgetDrawTest, EmptyLabelStillPaintsItsBar) {
  const int th = pc::TextHeight("");
  kvy::LabelRec l;
  l.Left = 50, l.Top = 60, l.BackColour = 1, l.ShadowColour = 0, l.TextColour = 15;

  kvy::RaisedText = 0;  // one pixel wide, TH + 1 high, at (L, T)
  kvy::DrawLabel(l);
  EXPECT_TRUE(
      ScreenIs([&](int x, int y) { return x == 50 && y >= 60 && y <= 60 + th ? 1 : kGround; }));

  // The flat bar lies wholly inside the raised one and has the same colour, so without this wipe
  // it could hide a gap.
  Paint(kGround);
  kvy::RaisedText = 1;  // from (L - 4, T - 4) to (L, T + TH)
  kvy::DrawLabel(l);
  EXPECT_TRUE(ScreenIs(
      [&](int x, int y) { return x >= 46 && x <= 50 && y >= 56 && y <= 60 + th ? 1 : kGround; }));
}

}  // namespace
}  // namespace kvytest

namespace kvytest {
namespace {

// A dialog-like picture of every kind for looking at: set KVY_SCREENSHOT to
// the PNG file to write (at scale 2).
TEST_F(WidgetDrawTest, Screenshot) {
  const char* path = std::getenv("KVY_SCREENSHOT");
  if (path == nullptr) GTEST_SKIP() << "KVY_SCREENSHOT not set";
  Paint(1);
  kvy::WindowRec w = HeadingWindow("Widget Sampler");
  // The other widgets use screen coordinates, so they have to be moved by hand if the window is.
  // It spans (170, 140) to (470, 340).
  w.Left = 170, w.Top = 140, w.Width = 300, w.Height = 200;
  kvy::DrawWindow(w);

  kvy::LabelRec raised;
  raised.Left = 195, raised.Top = 185, raised.BackColour = 8, raised.TextColour = 15;
  raised.Caption.Assign("Raised label");
  kvy::DrawLabel(raised);
  kvy::LabelRec flat = raised;
  flat.Left = 340, flat.Caption.Assign("Flat label");
  // Switched off for this label, then back on so that the Ok caption is raised.
  kvy::RaisedText = 0;
  kvy::DrawLabel(flat);
  kvy::RaisedText = 1;

  kvy::FieldBox f;
  f.Left = 190, f.Top = 210, f.Width = 260, f.Height = 20;
  // Dark top and left with light bottom and right, the reverse of a resting button, make the field
  // look sunken.
  f.TopLeftColour = 0, f.BottomRightColour = 15, f.FillColour = 0;
  kvy::DrawField(f);
  pc::SetColor(15);
  pc::OutTextXY(194, 214, "Typed text 0123");

  kvy::ButtonRec ok = RestingButton("Ok");
  ok.Left = 190, ok.Top = 290, ok.Width = 110, ok.Height = 30;
  kvy::DrawButton(ok);
  kvy::ButtonRec pressed = RestingButton("Cancel");  // as the press cycle shows it held
  pressed.Left = 340, pressed.Top = 290, pressed.Width = 110, pressed.Height = 30;
  pressed.LightColour = 0, pressed.DarkColour = 15;
  kvy::RaisedText = 0;
  kvy::DrawButton(pressed);
  kvy::RaisedText = 1;
  // Only the writing is checked; the picture itself is judged by eye.
  EXPECT_TRUE(probe.WritePng(path, 2));
}

}  // namespace
}  // namespace kvytest
