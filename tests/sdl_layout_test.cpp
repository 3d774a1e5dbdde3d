// Where the SDL device puts its picture: the window scale that fits the
// usable area with the window's frame, the place of the picture on a full
// screen, the display that holds the pointer, and window pixels back to
// picture pixels.
#include <gtest/gtest.h>

#include <ostream>
#include <vector>

#include "platform/sdl/layout.h"

namespace kvytest {
namespace {

using pc::sdl::Borders;
using pc::sdl::Rect;
using pc::sdl::Size;

struct ScaleCase {
  const char* name;
  // 0 asks for the largest scale that fits. Another number is kept if it fits and lowered if not:
  // 3 stays 3 on the 4K display, but 5 becomes 2 on 1280x1024.
  int asked;
  Size usable;
  // The title bar comes first, and the second and fourth numbers are the side frames.
  Borders borders;
  int scale;
};
std::ostream& operator<<(std::ostream& os, const ScaleCase& c) {
  return os << c.name << ": scale " << c.asked << " in " << c.usable.width << "x"
            << c.usable.height;
}

class WindowScaleTest : public testing::TestWithParam<ScaleCase> {};

TEST_P(WindowScaleTest, PicksTheLargestWholeScaleThatFits) {
  const ScaleCase& c = GetParam();
  // At scale s the window needs 640s by 480s pixels plus its borders, and the tighter direction
  // decides. FourK has room for 6 across, but 2112 - 32 = 2080 rows hold only 4 times 480. The
  // result never drops below 1, even where the picture does not fit, as on 800x400.
  EXPECT_EQ(pc::sdl::WindowScale(c.asked, c.usable, c.borders), c.scale);
}

INSTANTIATE_TEST_SUITE_P(
    Displays, WindowScaleTest,
    testing::Values(ScaleCase{"BareDisplay1280x1024", 0, {1280, 1024}, {}, 2},
                    // A panel of 24 rows and a title bar of 30 leave 970 rows: 960 fit.
                    ScaleCase{"PanelAndTitleBarStillFit", 0, {1280, 1000}, {30, 0, 0, 0}, 2},
                    // A panel of 40 and a title bar of 30 leave 954: scale 2 would be cut.
                    ScaleCase{"TitleBarTipsItOver", 0, {1280, 984}, {30, 0, 0, 0}, 1},
                    ScaleCase{"SideFramesCount", 0, {1280, 1000}, {0, 2, 0, 2}, 1},
                    ScaleCase{"FullHdWithPanel", 0, {1920, 1040}, {28, 1, 1, 1}, 2},
                    ScaleCase{"FourK", 0, {3840, 2112}, {32, 0, 0, 0}, 4},
                    ScaleCase{"AskedFits", 3, {3840, 2112}, {32, 0, 0, 0}, 3},
                    ScaleCase{"AskedTooLarge", 5, {1280, 1024}, {}, 2},
                    ScaleCase{"DisplaySmallerThanThePicture", 0, {800, 400}, {20, 0, 0, 0}, 1},
                    ScaleCase{"AskedOneOnASmallDisplay", 1, {600, 400}, {}, 1}),
    [](const testing::TestParamInfo<ScaleCase>& p) { return p.param.name; });

struct PictureCase {
  const char* name;
  Size surface;
  int asked;
  // When set, the picture grows to the surface's edge in one direction at a 4:3 shape, with no
  // need for a whole scale.
  bool fill;
  Rect picture;
};
std::ostream& operator<<(std::ostream& os, const PictureCase& c) {
  return os << c.name;
}

class PictureRectTest : public testing::TestWithParam<PictureCase> {};

TEST_P(PictureRectTest, CentresThePicture) {
  const PictureCase& c = GetParam();
  // On 1920x1080 the largest whole scale is 2, so 1280x960 is centred at (1920 - 1280) / 2 = 320
  // and (1080 - 960) / 2 = 60. With fill, the height of 1080 gives a width of 1440 at 240. A
  // surface smaller than the picture shrinks it even without fill: 320x480 gives 320x240 at row
  // 120.
  const Rect got = pc::sdl::PictureRect(c.surface, c.asked, c.fill);
  EXPECT_EQ(got, c.picture) << got.x << "," << got.y << " " << got.width << "x" << got.height;
}

INSTANTIATE_TEST_SUITE_P(
    Surfaces, PictureRectTest,
    testing::Values(PictureCase{"WindowAtScale1", {640, 480}, 0, false, {0, 0, 640, 480}},
                    PictureCase{"WindowAtScale2", {1280, 960}, 2, false, {0, 0, 1280, 960}},
                    PictureCase{"FullHdWhole", {1920, 1080}, 0, false, {320, 60, 1280, 960}},
                    PictureCase{"FullHdAskedOne", {1920, 1080}, 1, false, {640, 300, 640, 480}},
                    PictureCase{
                        "FullHdAskedTooLarge", {1920, 1080}, 3, false, {320, 60, 1280, 960}},
                    PictureCase{"FullHdFill", {1920, 1080}, 0, true, {240, 0, 1440, 1080}},
                    PictureCase{"SxgaWhole", {1280, 1024}, 0, false, {0, 32, 1280, 960}},
                    PictureCase{"SxgaFill", {1280, 1024}, 0, true, {0, 32, 1280, 960}},
                    PictureCase{"TallFill", {1000, 2000}, 0, true, {0, 625, 1000, 750}},
                    PictureCase{"TooSmallShrinks", {320, 480}, 0, false, {0, 120, 320, 240}}),
    [](const testing::TestParamInfo<PictureCase>& p) { return p.param.name; });

TEST(DisplayAtTest, FindsTheDisplayHoldingThePoint) {
  // The third display lies left of the first, so its points have negative x.
  const std::vector<Rect> displays = {
      {0, 0, 1920, 1080}, {1920, 0, 1280, 1024}, {-800, 0, 800, 600}};
  struct Case {
    int x, y, display;
  };
  // Right and bottom edges do not belong to a display: x 1919 is on the first and 1920 on the
  // second. Points on no display, such as 3200,0 and 100,1080, fall back to 0.
  for (const Case& c : {Case{0, 0, 0}, Case{1919, 1079, 0}, Case{1920, 0, 1}, Case{3199, 1023, 1},
                        Case{-1, 10, 2}, Case{3200, 0, 0}, Case{100, 1080, 0}}) {
    EXPECT_EQ(pc::sdl::DisplayAt(displays, c.x, c.y), c.display) << c.x << "," << c.y;
  }
  // With no displays the answer is 0 too, so a caller cannot take the index as proof that such a
  // display exists.
  EXPECT_EQ(pc::sdl::DisplayAt({}, 5, 5), 0);
}

TEST(ToPictureTest, MapsWindowPixelsAndClampsOutside) {
  struct Case {
    // One axis at a time: size is the picture's extent in window pixels and logical its extent in
    // picture pixels.
    int offset, size, logical, want;
  };
  for (const Case& c :
       {Case{0, 1280, 640, 0}, Case{1, 1280, 640, 0}, Case{1279, 1280, 640, 639},
        Case{-5, 1280, 640, 0}, Case{1300, 1280, 640, 639}, Case{1439, 1440, 640, 639},
        Case{720, 1440, 640, 320}, Case{9, 2, 640, 639}, Case{5, 0, 640, 0}}) {
    // The result is offset * logical / size rounded down and held within 0 to logical - 1: 720 *
    // 640 / 1440 is 320, while 1300 of 1280 would give 650 and is cut to 639. A size of 0 must
    // give 0 without a division.
    EXPECT_EQ(pc::sdl::ToPicture(c.offset, c.size, c.logical), c.want)
        << c.offset << " of " << c.size;
  }
}

}  // namespace
}  // namespace kvytest
