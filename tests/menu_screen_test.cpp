// The main screen: its picture, the page label, the clock in the status bar.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <ostream>
#include <string>

#include "menu/main_loop.h"
#include "menu/main_screen.h"
#include "menu_support.h"

namespace kvytest {
namespace {

// Draws the main screen on the headless device and compares it with coordinates written out by
// hand: single pixels, control records and status texts. A test sets the page buffer, page number
// or clock first, then calls DrawMainScreen, then reads the device. Clock tests go on with SetTime
// and UpdateClock in that order, since the scripted time has to take effect before the clock is
// read. PixelsOf measures where ink of one colour lies, so captions can be checked without knowing
// the shapes of the letters.
class MainScreenTest : public MenuTest {};

struct Rect {
  int left, top, width, height;
};

// The controls' rectangles, written out independently of the program.
std::array<Rect, 27> ExpectedControls() {
  // The index is that of MainControls: 0 to 2 the top row, 3 to 5 the bottom row, 6 to 25 the page
  // buttons, 26 the heading.
  std::array<Rect, 27> r{};
  r[0] = {20, 38, 100, 30};
  r[1] = {270, 38, 100, 30};
  r[2] = {518, 38, 100, 30};
  r[3] = {20, 410, 100, 30};
  r[4] = {270, 410, 100, 30};
  r[5] = {518, 410, 100, 30};
  const int lefts[4] = {8, 166, 324, 482};
  const int tops[5] = {122, 180, 238, 296, 354};
  // Row by row, four to a row: k = 5 gives column 1 and row 1, so control 11 sits at (166, 180).
  for (int k = 0; k < 20; ++k) r[6 + k] = {lefts[k % 4], tops[k / 4], 150, 30};
  r[26] = {200, 90, 250, 20};
  return r;
}

// Bounding box of the pixels of `colour` strictly inside a rectangle.
struct Box {
  // The minima start beyond the 640 by 480 screen and the maxima below it, so the first matching
  // pixel replaces all four. They change together, which is why Empty needs to look at only one.
  int min_x = 9999, max_x = -1, min_y = 9999, max_y = -1;
  bool Empty() const { return max_x < 0; }
};
Box PixelsOf(const HeadlessDevice& d, const Rect& r, int colour) {
  Box b;
  // The frame lies on top and on top + height, and is drawn in 15 and 0 like the captions.
  // Starting one in and stopping one short keeps it out of the box.
  for (int y = r.top + 1; y < r.top + r.height; ++y) {
    for (int x = r.left + 1; x < r.left + r.width; ++x) {
      if (d.Pixel(x, y) != colour) continue;
      b.min_x = std::min(b.min_x, x);
      b.max_x = std::max(b.max_x, x);
      b.min_y = std::min(b.min_y, y);
      b.max_y = std::max(b.max_y, y);
    }
  }
  return b;
}

TEST_F(MainScreenTest, DrawsBackgroundTitlePanelsAndStatusField) {
  kvy::DrawMainScreen();
  struct Probe {
    int x, y, colour;
    const char* what;
  } const probes[] = {
      {4, 130, 1, "background left of the grid"},
      {162, 200, 1, "background between grid columns"},
      {300, 115, 1, "background between heading and grid"},
      {10, 10, 4, "title bar band"},
      {630, 22, 4, "title bar band, right end"},
      {636, 10, 15, "title window's inner right frame"},
      {0, 29, 15, "top panel's outer top"},
      {300, 79, 0, "top panel's outer bottom"},
      {300, 32, 0, "top panel's inner top"},
      {1, 50, 8, "top panel's face"},
      {639, 420, 0, "bottom panel's outer right"},
      {300, 403, 0, "bottom panel's inner top"},
      {150, 420, 8, "bottom panel's face"},
      {300, 451, 15, "status panel's outer top"},
      {300, 479, 0, "status panel's outer bottom"},
      {2, 465, 8, "status panel's face beside the field"},
      {4, 465, 1, "status field's left edge"},
      {300, 465, 1, "status field's inside"},
      {634, 474, 1, "status field's right edge"},
  };
  // The probes sit where no control covers them: x 162, for instance, falls between the first
  // column, which ends at 158, and the second, which starts at 166.
  for (const Probe& p : probes) {
    EXPECT_EQ(device.Pixel(p.x, p.y), p.colour) << p.what << " at " << p.x << "," << p.y;
  }
}

TEST_F(MainScreenTest, DrawsEveryControlAtItsRectangleWithCentredCaption) {
  // Entries 0 to 19 caption the page buttons and entry 20 the heading. All need a name here,
  // because the loop below requires a caption on every control.
  for (int k = 0; k <= 20; ++k) kvy::PageBuffer.Entries[k].Name.Assign("Btn " + std::to_string(k));
  kvy::DrawMainScreen();
  const auto rects = ExpectedControls();
  const int th = pc::TextHeight("M");
  for (int i = 0; i < 27; ++i) {
    const Rect& r = rects[i];
    SCOPED_TRACE("control " + std::to_string(i));
    EXPECT_EQ(kvy::MainControls[i].Left, r.left);
    EXPECT_EQ(kvy::MainControls[i].Top, r.top);
    EXPECT_EQ(device.Pixel(r.left, r.top + r.height / 2), 15) << "left edge";
    EXPECT_EQ(device.Pixel(r.left + r.width / 2, r.top), 15) << "top edge";
    // The right and bottom edges lie at left + width and top + height, so a control covers one
    // pixel more than its width and height each way.
    EXPECT_EQ(device.Pixel(r.left + r.width, r.top + r.height / 2), 0) << "right edge";
    EXPECT_EQ(device.Pixel(r.left + r.width / 2, r.top + r.height), 0) << "bottom edge";
    EXPECT_EQ(device.Pixel(r.left + 1, r.top + 1), 8) << "face";

    // Raised caption: the shadow at the caption place, the text 4 up-left.
    const std::string caption = kvy::MainControls[i].Caption.Str();
    ASSERT_FALSE(caption.empty());
    const int tw = pc::TextWidth(caption);
    // For control 0 (left 20, width 100) and a text 40 wide, this is 21 + (102 - 40) / 2 = 52.
    const int cx = r.left + 1 + (r.width + 2 - tw) / 2;
    const int cy = r.top + 1 + (r.height + 2 - th) / 2;
    const Box shadow = PixelsOf(device, r, 0);
    const Box text = PixelsOf(device, r, 15);
    ASSERT_FALSE(shadow.Empty());
    ASSERT_FALSE(text.Empty());
    // These are limits, not exact positions, because letters need not fill their cells to the
    // border.
    EXPECT_GE(shadow.min_x, cx);
    EXPECT_LE(shadow.max_x, cx + tw);
    EXPECT_GE(shadow.min_y, cy);
    EXPECT_GE(text.min_x, cx - 4);
    EXPECT_LE(text.max_x, cx - 4 + tw);
    EXPECT_GE(text.min_y, cy - 4);
    // Centred: the ink leaves about as much face on the left as on the right.
    const int left_gap = text.min_x - r.left;
    // The leftmost ink belongs to the text and the rightmost to the shadow. With the 40 wide text
    // above, the text starts at 48 and the shadow ends at 92 at most, which leaves 28 on both
    // sides. The tolerance covers blank columns in the letters and rounding.
    const int right_gap = r.left + r.width - (shadow.max_x);
    EXPECT_NEAR(left_gap, right_gap, 4) << caption;
  }
}

TEST_F(MainScreenTest, EmptyEntryGivesABareButton) {
  // The named entry is the button right below the tested one, so a caption drawn in the wrong row
  // would show up.
  kvy::PageBuffer.Entries[5].Name.Assign("Five");
  kvy::DrawMainScreen();
  const Rect empty{166, 122, 150, 30};  // page button 1
  EXPECT_TRUE(PixelsOf(device, empty, 0).Empty());
  EXPECT_TRUE(PixelsOf(device, empty, 15).Empty());
  // The frame must still be there: light on the left edge, dark on the right.
  EXPECT_EQ(device.Pixel(166, 130), 15);
  EXPECT_EQ(device.Pixel(316, 130), 0);
}

struct PageCase {
  int page;
  const char* label;
};
// googletest uses this operator for PrintToString; without it a case would appear in the trace as
// raw bytes.
std::ostream& operator<<(std::ostream& os, const PageCase& c) {
  return os << "page " << c.page << " labelled '" << c.label << "'";
}

TEST_F(MainScreenTest, PageLabelShowsTheNumberFromOne) {
  for (const PageCase c :
       {PageCase{0, "Page: 1 "}, PageCase{8, "Page: 9 "}, PageCase{29, "Page: 30 "}}) {
    SCOPED_TRACE(testing::PrintToString(c));
    // CurrentPage counts from 0 and the label from 1. Setting it and redrawing is enough for the
    // label, so no store is opened here.
    kvy::CurrentPage = c.page;
    kvy::DrawMainScreen();
    EXPECT_EQ(kvy::PageLabel.Caption.View(), c.label);
    // Raised on the status bar: white ink a little up-left of the label's place.
    const Box ink = PixelsOf(device, Rect{4, 455, 200, 20}, 15);
    ASSERT_FALSE(ink.Empty());
    EXPECT_GE(ink.min_x, 11 - 4);
    EXPECT_LE(ink.max_x, 11 + pc::TextWidth(c.label));
  }
}

TEST_F(MainScreenTest, NumberTextHasNoPadding) {
  EXPECT_EQ(kvy::NumberText(0), "0");
  EXPECT_EQ(kvy::NumberText(7), "7");
  EXPECT_EQ(kvy::NumberText(30), "30");
  // The largest unsigned 16-bit value; a signed 16-bit conversion would turn it into -1.
  EXPECT_EQ(kvy::NumberText(65535), "65535");
}

struct ClockCase {
  int hour, minute;
  const char* text;
};
std::ostream& operator<<(std::ostream& os, const ClockCase& c) {
  return os << c.hour << ":" << c.minute << " as '" << c.text << "'";
}

TEST_F(MainScreenTest, ClockShowsTwelveHourTime) {
  // Midnight keeps hour 0 while noon stays 12, 13 becomes 1, and minutes take two digits. Each
  // time differs from the one before, so every UpdateClock call meets a new minute.
  const ClockCase cases[] = {{0, 7, "0:07am"},   {9, 5, "9:05am"},  {11, 59, "11:59am"},
                             {12, 0, "12:00pm"}, {13, 0, "1:00pm"}, {23, 59, "11:59pm"}};
  kvy::DrawMainScreen();
  for (const ClockCase& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c));
    SetTime(c.hour, c.minute);
    kvy::UpdateClock();
    EXPECT_EQ(kvy::ClockText.View(), c.text);
    EXPECT_EQ(kvy::ClockLabel.Caption.View(), c.text);
  }
}

TEST_F(MainScreenTest, ClockDrawsNothingWithinTheSameMinute) {
  SetTime(10, 30);
  kvy::DrawMainScreen();
  // Taken after the full drawing, so an equal value at the end means that UpdateClock drew
  // nothing.
  const auto generation = pc::Screen().generation;
  // SetTime takes no seconds, so the step is queued by hand and ApplyScript makes it current.
  device.Clock(10, 30, 59);
  ApplyScript();
  kvy::UpdateClock();
  EXPECT_EQ(pc::Screen().generation, generation);
}

TEST_F(MainScreenTest, NewMinuteRedrawsOnlyTheClockAndKeepsCaptions) {
  for (int k = 0; k <= 20; ++k)
    kvy::PageBuffer.Entries[k].Name.Assign("Entry " + std::to_string(k));
  SetTime(10, 30);
  kvy::DrawMainScreen();
  const auto before = Picture();
  SetTime(10, 31);
  kvy::UpdateClock();
  const auto after = Picture();
  int changed = 0;
  for (int y = 0; y < 480; ++y) {
    for (int x = 0; x < 640; ++x) {
      if (before[y * 640 + x] == after[y * 640 + x]) continue;
      ++changed;
      // The allowed area is the clock's place at the right end of the status field, whose own
      // right edge is column 634.
      EXPECT_TRUE(x >= 581 && x <= 633 && y >= 456 && y <= 474) << "changed at " << x << "," << y;
    }
  }
  // Without this the test would also pass if the clock were not redrawn at all.
  EXPECT_GT(changed, 0);
  for (int k = 0; k <= 20; ++k) {
    EXPECT_EQ(kvy::MainControls[6 + k].Caption.Str(), "Entry " + std::to_string(k));
  }
}

// A narrower clock or page text leaves nothing of the wider one: the status
// field then equals a fresh picture of the new state.
TEST_F(MainScreenTest, NarrowerStatusTextsLeaveNoStalePixels) {
  kvy::OpenStore();  // the page turn reads the data file
  SetTime(12, 59);
  kvy::CurrentPage = 9;
  kvy::DrawMainScreen();
  // 12:59pm shrinks to 1:00pm here, and below page index 9 to 8 shortens the label from 10 to 9.
  SetTime(13, 0);
  kvy::UpdateClock();
  kvy::CurrentPage = 8;
  kvy::ShowPage();
  // This picture comes from the partial updates, the next from a full drawing of the same state;
  // any difference is left over from the wider texts.
  const auto turned = Picture();
  kvy::DrawMainScreen();
  const auto fresh = Picture();
  for (int y = 456; y < 475; ++y) {  // inside the status field
    for (int x = 5; x < 634; ++x) {
      // ASSERT ends the test at the first stale pixel instead of reporting thousands.
      ASSERT_EQ(turned[y * 640 + x], fresh[y * 640 + x]) << "stale pixel at " << x << "," << y;
    }
  }
}

}  // namespace
}  // namespace kvytest
