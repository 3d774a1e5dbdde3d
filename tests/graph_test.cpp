// The graphics library: start-up and its failure, the driver file, bars and
// lines with both ends, and clipping over the whole signed 16-bit range.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <functional>
#include <ostream>
#include <set>
#include <string>
#include <utility>

#include "graph_support.h"

namespace kvytest {
namespace {

// Drives the pc:: graphics calls on a headless device and judges them by screen pixels, console
// output, exit codes and the screen's change counter. The start-up cases put a driver file in the
// test's folder, or leave it out, and then call InitGraph; the parser is also tested alone on
// plain strings. The DrawTest cases begin with graphics on and mostly clear the screen, draw one
// shape and compare the lit pixels with an area or a set computed here. Line clipping is checked
// against a slow pixel-by-pixel walk that shares no code with the library.
constexpr int kW = pc::kScreenWidth, kH = pc::kScreenHeight;
// Compared with the whole console output, line end included, so extra text around the message
// fails the test too.
constexpr const char* kBgiError = "BGI Error: Graphics not initialized (use InitGraph)\n";

// Binary mode keeps CR LF and NUL bytes as given. The temporary stream closes at the end of the
// statement, so the file is complete before InitGraph reads it.
void WriteFile(const std::filesystem::path& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

// ---- Start-up ---------------------------------------------------------------

TEST_F(GraphTest, InitGraphClearsTheScreenAndSetsTheDefaults) {
  // Colour 7 everywhere first, so the later count of colour 0 shows that InitGraph cleared the
  // screen and not that it was black already.
  pc::Screen().pixels.fill(7);
  const auto before = pc::Screen().generation;
  StartGraphics();
  EXPECT_TRUE(device.ScreenOpen());
  EXPECT_GT(pc::Screen().generation, before);
  EXPECT_EQ(Count(0), kW * kH);
  // No colour or fill is set before drawing, so the counts below test the defaults. The line
  // covers columns 0 to 9, 10 pixels; the bar covers the same columns on rows 2 to 4, 30 pixels,
  // clear of the line's row.
  pc::Line(0, 0, 9, 0);
  EXPECT_EQ(Count(15, 0, 0, 9, 0), 10);  // colour 15
  pc::Bar(0, 2, 9, 4);
  EXPECT_EQ(Count(15, 0, 2, 9, 4), 30);  // solid fill 15
  EXPECT_EQ(pc::TextHeight(""), 8);      // built-in font, size 1
  EXPECT_EQ(pc::TextWidth("ab"), 16);
  EXPECT_EQ(console->output, "");

  pc::CloseGraph();
  EXPECT_FALSE(device.ScreenOpen());
  EXPECT_FALSE(pc::GraphicsOn());
}

// Notes the settings InitGraph hands over and then opens as the headless device does, so start-up
// still succeeds.
class RecordingDevice : public HeadlessDevice {
 public:
  bool OpenScreen(const pc::DisplaySettings& s, const pc::Framebuffer* screen) override {
    settings = s;
    return HeadlessDevice::OpenScreen(s, screen);
  }
  // Starts with values that differ from the expected true and 3, so the test fails if OpenScreen
  // is not called.
  pc::DisplaySettings settings{false, -1};
};

TEST_F(GraphTest, InitGraphPassesTheDriverFilesSettingsToTheDevice) {
  RecordingDevice recorder;
  pc::UseDevice(&recorder);
  WriteFile(dir.path() / "EGAVGA.BGI", "KVY-VGA-DRIVER 1\r\nmode=fullscreen\r\nscale=3\r\n");
  int driver = pc::kVgaDriver, mode = pc::kVgaHiMode;
  pc::InitGraph(driver, mode, "");
  EXPECT_TRUE(pc::GraphicsOn());
  EXPECT_TRUE(recorder.settings.fullscreen);
  EXPECT_EQ(recorder.settings.scale, 3);
  // Closed while the recorder is still the device in use, then the fixture's device is put back
  // before the local recorder goes out of scope. The checks above are EXPECT, not ASSERT, so a
  // failure still reaches these two lines.
  pc::CloseGraph();
  pc::UseDevice(&device);
}

// The first line must be the exact identifier: version 2, lower case or a blank line before it
// gives no settings. An unusable value changes nothing, so scale=0, 17, x and an empty one leave
// 0, while 16 is accepted. A later line wins: scale=fill followed by scale=3 ends as scale 3 with
// fill off.
TEST(DriverFile, SettingsAreReadFromTheLinesAfterTheIdentifier) {
  struct Case {
    const char* text;
    bool ours;
    bool fullscreen;
    int scale;
    // Defaults for the last two fields let the rows that do not concern them stop at the scale.
    bool fill = false;
    bool screensaver = true;
  };
  for (const Case& c : std::initializer_list<Case>{
           {"KVY-VGA-DRIVER 1", true, false, 0},
           {"KVY-VGA-DRIVER 1\n", true, false, 0},
           {"KVY-VGA-DRIVER 1\nmode=fullscreen\nscale=auto\n", true, true, 0},
           {"KVY-VGA-DRIVER 1\r\n# comment\r\n\r\n  scale=2  \r\nmode=window\r\n", true, false, 2},
           {"KVY-VGA-DRIVER 1\nscale=0\nscale=17\nscale=x\nscale=\nmode=tv\n", true, false, 0},
           {"KVY-VGA-DRIVER 1\nscale=16\n", true, false, 16},
           {"KVY-VGA-DRIVER 1\nmode=fullscreen\nscale=fill\n", true, true, 0, true},
           {"KVY-VGA-DRIVER 1\nscale=fill\nscale=3\n", true, false, 3, false},
           {"KVY-VGA-DRIVER 1\nscreensaver=off\n", true, false, 0, false, false},
           {"KVY-VGA-DRIVER 1\nscreensaver=off\nscreensaver=on\n", true, false, 0, false, true},
           {"KVY-VGA-DRIVER 1\nscreensaver=no\nscale=filled\n", true, false, 0, false, true},
           {"", false, false, 0},
           {"KVY-VGA-DRIVER 2\n", false, false, 0},
           {"kvy-vga-driver 1\n", false, false, 0},
           {"\nKVY-VGA-DRIVER 1\n", false, false, 0},
           {"PK\x08\x08 some other driver\x1a", false, false, 0},
       }) {
    const auto settings = pc::ParseDriverFile(c.text);
    ASSERT_EQ(settings.has_value(), c.ours) << c.text;
    // Past the assertion, no value means the row expected none, so there is nothing to compare.
    if (!settings) continue;
    EXPECT_EQ(settings->fullscreen, c.fullscreen) << c.text;
    EXPECT_EQ(settings->scale, c.scale) << c.text;
    EXPECT_EQ(settings->fill, c.fill) << c.text;
    EXPECT_EQ(settings->screensaver, c.screensaver) << c.text;
  }
}

// Why graphics stay off, and how the program then ends.
struct NoGraphics {
  // Also the test's name suffix through the generator below, so it must be unique and a valid
  // gtest name.
  const char* name;
  // Runs after the fixture's SetUp and before the test's own InitGraph, with the device and the
  // folder that stands for the drive.
  std::function<void(HeadlessDevice&, const std::filesystem::path&)> arrange;
};
std::ostream& operator<<(std::ostream& os, const NoGraphics& c) {
  return os << c.name;
}

// Built on GraphTest and not on DrawTest, whose SetUp would already have turned graphics on.
class NoGraphicsTest : public GraphTest, public ::testing::WithParamInterface<NoGraphics> {};

TEST_P(NoGraphicsTest, InitGraphIsSilentAndTheNextCallEndsTheProgram) {
  // Each call runs by itself under ExitCodeOf, so each has to notice on its own that graphics are
  // off; the text size queries are held to this as well.
  const std::pair<const char*, std::function<void()>> calls[] = {
      {"SetColor", [] { pc::SetColor(15); }},
      {"SetFillStyle", [] { pc::SetFillStyle(pc::kSolidFill, 1); }},
      {"Bar", [] { pc::Bar(0, 0, 10, 10); }},
      {"Line", [] { pc::Line(0, 0, 10, 10); }},
      {"OutTextXY", [] { pc::OutTextXY(0, 0, "Ok"); }},
      {"TextWidth", [] { pc::TextWidth("Ok"); }},
      {"TextHeight", [] { pc::TextHeight("Ok"); }},
  };
  GetParam().arrange(device, dir.path());
  int driver = pc::kVgaDriver, mode = pc::kVgaHiMode;
  // ExitCodeOf gives -1 when the code returned without ending the program: a failed InitGraph is
  // not an exit.
  EXPECT_EQ(ExitCodeOf([&] { pc::InitGraph(driver, mode, ""); }), -1);
  EXPECT_FALSE(pc::GraphicsOn());
  EXPECT_EQ(console->output, "");
  for (const auto& [name, call] : calls) {
    console->output.clear();
    EXPECT_EQ(ExitCodeOf(call), 1) << name;
    EXPECT_EQ(console->output, kBgiError) << name;
  }
  // The refused calls must not have drawn before they stopped.
  EXPECT_EQ(Count(0), kW * kH);
}

INSTANTIATE_TEST_SUITE_P(
    Reasons, NoGraphicsTest,
    ::testing::Values(NoGraphics{"NoDriverFile", [](HeadlessDevice&, const auto&) {}},
                      NoGraphics{"ForeignDriverFile",
                                 [](HeadlessDevice&, const auto& d) {
                                   // The length is given because the text holds NUL bytes: four
                                   // bytes, two NULs and "driver" make 12. Without it the string
                                   // would end after the fourth byte.
                                   WriteFile(d / "EGAVGA.BGI",
                                             std::string("PK\x08\x08\0\0driver", 12));
                                 }},
                      NoGraphics{"DriverFileIsAFolder",
                                 [](HeadlessDevice&, const auto& d) {
                                   // The name exists but cannot be read as a file, so a mere test
                                   // for existence would be fooled.
                                   std::filesystem::create_directory(d / "EGAVGA.BGI");
                                 }},
                      NoGraphics{"NoDisplay",
                                 [](HeadlessDevice& dev, const auto& d) {
                                   // The driver file is valid here, which leaves the device's
                                   // refusal as the one reason for failure.
                                   dev.SetScreenOpens(false);
                                   WriteFile(d / "EGAVGA.BGI", "KVY-VGA-DRIVER 1\n");
                                 }},
                      NoGraphics{"AfterCloseGraph",
                                 [](HeadlessDevice&, const auto& d) {
                                   // A full start and close come first, then the file is removed.
                                   // The test's InitGraph must therefore fail although an earlier
                                   // one succeeded, and nothing kept from the first run may make
                                   // up for the missing file.
                                   WriteFile(d / "EGAVGA.BGI", "KVY-VGA-DRIVER 1\n");
                                   int driver = 0, mode = 0;
                                   pc::InitGraph(driver, mode, "");
                                   pc::CloseGraph();
                                   std::filesystem::remove(d / "EGAVGA.BGI");
                                 }}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

// ---- Bars -------------------------------------------------------------------

struct Rect {
  // Corners as passed to the call, in either order. They are int so that a span such as 32767 -
  // (-32768) = 65535 does not overflow 16 bits.
  int l, t, r, b;
};
std::ostream& operator<<(std::ostream& os, const Rect& c) {
  return os << "(" << c.l << "," << c.t << ")-(" << c.r << "," << c.b << ")";
}

class DrawTest : public GraphTest {
 protected:
  // The base comes first: StartGraphics copies the driver file into the folder and needs the
  // machine the base sets up.
  void SetUp() override {
    GraphTest::SetUp();
    StartGraphics();
  }
  // Leaves the fill colour at 0, so a test that draws bars must set its own fill afterwards.
  void Clear() {
    pc::SetFillStyle(pc::kSolidFill, 0);
    pc::Bar(0, 0, kW - 1, kH - 1);
  }
  // Reads through the device, where Count reads the framebuffer directly. The result holds
  // positions, so two drawings can be compared exactly and not just by size.
  std::set<std::pair<int, int>> Ink(int c = 15) const {
    std::set<std::pair<int, int>> out;
    for (int y = 0; y < kH; ++y) {
      for (int x = 0; x < kW; ++x) {
        if (device.Pixel(x, y) == c) out.insert({x, y});
      }
    }
    return out;
  }
};

TEST_F(DrawTest, BarFillsBothCornersInAnyOrderClippedToTheScreen) {
  for (const Rect& c : std::initializer_list<Rect>{
           {10, 20, 12, 23},
           {12, 23, 10, 20},
           {12, 20, 10, 23},
           {5, 5, 5, 5},
           {0, 0, 639, 479},
           {-5, -7, 3, 2},
           {636, 470, 700, 500},
           {-3, 100, 700, 101},
           {300, -32768, 301, 32767},
           {-32768, -32768, 32767, 32767},
           {639, 0, 639, 479},
           {0, 479, 639, 479},
           {-32768, -32768, -1, -1},
           {640, 0, 32767, 479},
           {0, 480, 639, 32767},
           {32767, 32767, 640, 480},
       }) {
    Clear();
    pc::SetFillStyle(pc::kSolidFill, 15);
    pc::Bar(static_cast<std::int16_t>(c.l), static_cast<std::int16_t>(c.t),
            static_cast<std::int16_t>(c.r), static_cast<std::int16_t>(c.b));
    // The expected bar: sort the corners, then cut to the screen. (-5,-7)-(3,2) becomes columns 0
    // to 3 and rows 0 to 2, area 12. (640,0)-(32767,479) gives x0 = 640 and x1 = 639, an empty
    // range, so area 0.
    const int x0 = std::max(std::min(c.l, c.r), 0), x1 = std::min(std::max(c.l, c.r), kW - 1);
    const int y0 = std::max(std::min(c.t, c.b), 0), y1 = std::min(std::max(c.t, c.b), kH - 1);
    const int area = (x0 <= x1 && y0 <= y1) ? (x1 - x0 + 1) * (y1 - y0 + 1) : 0;
    EXPECT_EQ(Count(15), area) << c;
    // The same count inside the rectangle as on the whole screen means that the area is full and
    // nothing was drawn outside it.
    if (area > 0) {
      EXPECT_EQ(Count(15, x0, y0, x1, y1), area) << c;
    }
  }
}

// ---- Lines ------------------------------------------------------------------

TEST_F(DrawTest, LineCoversBothEndsOnePixelPerStepTheSameBothWays) {
  for (const Rect& c : std::initializer_list<Rect>{
           {10, 10, 20, 15},
           {10, 10, 15, 30},
           {100, 50, 90, 80},
           {0, 0, 639, 479},
           {639, 0, 0, 479},
           {5, 7, 5, 7},
           {3, 100, 200, 100},
           {200, 3, 200, 400},
           {50, 50, 80, 80},
           {80, 20, 50, 50},
       }) {
    Clear();
    pc::SetColor(15);
    pc::Line(static_cast<std::int16_t>(c.l), static_cast<std::int16_t>(c.t),
             static_cast<std::int16_t>(c.r), static_cast<std::int16_t>(c.b));
    const auto forward = Ink();
    EXPECT_TRUE(forward.contains({c.l, c.t})) << c;
    EXPECT_TRUE(forward.contains({c.r, c.b})) << c;
    // The longer side sets the number of steps: (10,10)-(20,15) has dx = 10 and dy = 5, so 11
    // pixels.
    const int dx = std::abs(c.r - c.l), dy = std::abs(c.b - c.t);
    EXPECT_EQ(static_cast<int>(forward.size()), std::max(dx, dy) + 1) << c;
    // One pixel in every column (or row, when steep) between the ends, each
    // next to the one before.
    std::set<int> majors;
    // The set drops repeats, so a full count here together with the pixel count above means
    // exactly one pixel per column or row. Equal sides count by column.
    for (auto [x, y] : forward) majors.insert(dx >= dy ? x : y);
    EXPECT_EQ(static_cast<int>(majors.size()), std::max(dx, dy) + 1) << c;
    for (auto [x, y] : forward) {
      // A line of one point, such as (5,7)-(5,7), has no neighbour to find.
      bool neighbour = forward.size() == 1;
      for (int ny = y - 1; ny <= y + 1; ++ny) {
        for (int nx = x - 1; nx <= x + 1; ++nx) {
          if ((nx != x || ny != y) && forward.contains({nx, ny})) neighbour = true;
        }
      }
      EXPECT_TRUE(neighbour) << c << " at " << x << "," << y;
    }
    // Drawn again from the other end. (10,10)-(20,15) passes exactly between rows 10 and 11 at x =
    // 11, and both directions must settle on the same row.
    Clear();
    pc::SetColor(15);
    pc::Line(static_cast<std::int16_t>(c.r), static_cast<std::int16_t>(c.b),
             static_cast<std::int16_t>(c.l), static_cast<std::int16_t>(c.t));
    EXPECT_EQ(Ink(), forward) << c << " reversed";
  }
}

// The clipped line must be exactly the on-screen part of the whole line.
// The whole line is walked here pixel by pixel (up to 65536 of them) with
// the library's nearest-pixel rule.
std::set<std::pair<int, int>> OnScreenPartOfLine(Rect c) {
  // u runs along the longer side and v along the shorter. The comparison is strict, so a 45-degree
  // line is walked by x, and du is 0 just for a single point.
  const bool steep = std::abs(c.b - c.t) > std::abs(c.r - c.l);
  long long u1 = steep ? c.t : c.l, v1 = steep ? c.l : c.t;
  long long u2 = steep ? c.b : c.r, v2 = steep ? c.r : c.b;
  // Walking from the smaller u makes the result independent of the order of the ends, ties
  // included.
  if (u1 > u2) std::swap(u1, u2), std::swap(v1, v2);
  const long long du = u2 - u1, dv = v2 - v1;
  std::set<std::pair<int, int>> out;
  for (long long i = 0; i <= du; ++i) {
    // Nearest pixel as the floor of (2*i*dv + du) / (2*du), with halves going up: du = 10, dv = 5,
    // i = 1 gives 20 / 20 = 1. The product can reach about 8.6 billion, hence long long. A single
    // point gets a divisor of 2 in place of 0.
    long long num = 2 * i * dv + du, den = 2 * (du == 0 ? 1 : du);
    long long q = num / den;
    // C++ division cuts toward zero, but the rule needs the floor. With du = 10, dv = -5, i = 2
    // the fraction is -10 / 20, which cuts to 0 and must be -1.
    if (num % den != 0 && num < 0) --q;
    const long long v = du == 0 ? v1 : v1 + q;
    const long long x = steep ? v : u1 + i, y = steep ? u1 + i : v;
    if (x >= 0 && x < kW && y >= 0 && y < kH)
      out.insert({static_cast<int>(x), static_cast<int>(y)});
  }
  return out;
}

// The rows cross one or several edges, span the full 16-bit range, or run just outside, such as x
// = -1 or y = 480, where the expected set is empty.
TEST_F(DrawTest, LineIsClippedAtEveryEdgeAndFarOutside) {
  for (const Rect& c : std::initializer_list<Rect>{
           {-32768, -32768, 32767, 32767},
           {32767, -32768, -32768, 32767},
           {-32768, 100, 32767, 300},
           {320, -32768, 330, 32767},
           {-100, -100, 700, 30},
           {700, 500, -5, 240},
           {-50, 470, 50, 490},
           {630, -10, 650, 10},
           {-1, 0, -1, 479},
           {640, 0, 640, 479},
           {0, -1, 639, -1},
           {0, 480, 639, 480},
           {-32768, -32768, -1, 32767},
           {640, 0, 32767, 479},
           {-32768, 32767, 32767, 32767},
           {-30000, 20000, 1000, -2000},
       }) {
    Clear();
    pc::SetColor(15);
    pc::Line(static_cast<std::int16_t>(c.l), static_cast<std::int16_t>(c.t),
             static_cast<std::int16_t>(c.r), static_cast<std::int16_t>(c.b));
    // Compares positions, not counts: moving an end to the edge and rounding it there would alter
    // the slope and shift pixels further along.
    EXPECT_EQ(Ink(), OnScreenPartOfLine(c)) << c;
  }
}

TEST_F(DrawTest, EveryDrawingCallMarksTheScreenChanged) {
  const std::pair<const char*, std::function<void()>> calls[] = {
      {"Bar", [] { pc::Bar(1, 1, 2, 2); }},
      {"Line", [] { pc::Line(1, 1, 2, 2); }},
      {"OutTextXY", [] { pc::OutTextXY(1, 1, "A"); }},
  };
  for (const auto& [name, call] : calls) {
    // Read anew for each call, so a change made by one cannot count for the next.
    const auto before = pc::Screen().generation;
    call();
    EXPECT_GT(pc::Screen().generation, before) << name;
  }
}

}  // namespace
}  // namespace kvytest
