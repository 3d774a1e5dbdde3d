// The SDL device in a real window on a private X server: the picture it shows
// has the buffer's exact colours at every scale and on a full screen, xdotool
// clicks arrive at the right screen coordinates (also press and release in
// one batch, also amid fast motion), typed keys reach the key queue as a PC
// gives them, the window fits the display's usable area, and the screensaver
// follows the setting.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "platform/device.h"
#include "platform/sdl/sdl_device.h"
#include "support/xvfb.h"

namespace kvytest {
namespace {

using Clock = std::chrono::steady_clock;
constexpr char kTitle[] = "Klonvy v2.21";
constexpr auto kDeadline = std::chrono::seconds(5);

// Stripes of all 16 colours above, below them single-pixel detail (a
// checkerboard against colour bands) that shows any rounding in the scaling.
void DrawPattern(pc::Framebuffer& fb) {
  for (int y = 0; y < pc::kScreenHeight; ++y) {
    for (int x = 0; x < pc::kScreenWidth; ++x) {
      const int stripe = (x / 40) % 16;
      const int band = (y / 30) % 16;
      fb.pixels[y * pc::kScreenWidth + x] =
          static_cast<std::uint8_t>(y < 240 ? stripe : ((x + y) % 2 == 0 ? 15 - band : band));
    }
  }
  ++fb.generation;
}

// Where the picture lies in the window: its scale and its offset (the black
// bars of a full-screen window).
struct Placement {
  int window_width, window_height;
  int scale;
  int left = 0, top = 0;
};

// The first pixel where `shot` differs from `fb` placed as `at`, as text;
// empty when they agree everywhere (black outside the picture).
std::string FirstDifference(const Image& shot, const pc::Framebuffer& fb, const Placement& at) {
  if (shot.width != at.window_width || shot.height != at.window_height) {
    return "window is " + std::to_string(shot.width) + "x" + std::to_string(shot.height);
  }
  for (int y = 0; y < shot.height; ++y) {
    for (int x = 0; x < shot.width; ++x) {
      const int lx = (x - at.left) / at.scale;
      const int ly = (y - at.top) / at.scale;
      const bool inside =
          x >= at.left && y >= at.top && lx < pc::kScreenWidth && ly < pc::kScreenHeight;
      const std::uint32_t want = inside ? pc::kPalette[fb.At(lx, ly)] : 0;
      if (shot.At(x, y) != want) {
        char text[96];
        std::snprintf(text, sizeof text, "pixel (%d,%d) is %06X, buffer colour %06X", x, y,
                      shot.At(x, y), want);
        return text;
      }
    }
  }
  return {};
}

class SdlWindowFixture : public testing::Test {
 protected:
  void SetUp() override {
    KVY_REQUIRE_XVFB();
    server_ = std::make_unique<Xvfb>(server_width_, server_height_);
    ASSERT_TRUE(server_->Running()) << "Xvfb did not start";
    server_->ExportDisplay();
    device_ = pc::MakeSdlDevice();
    ASSERT_TRUE(device_->PointerPresent()) << "no SDL video on " << server_->Display();
  }

  void TearDown() override {
    device_.reset();
    server_.reset();
  }

  // Opens the window with `settings` and waits until it is mapped.
  void Open(const pc::DisplaySettings& settings, const Placement& at) {
    at_ = at;
    DrawPattern(fb_);
    ASSERT_TRUE(device_->OpenScreen(settings, &fb_));
    device_->SetPointerVisible(false);
    ASSERT_TRUE(PollUntil([&] {
      window_ = server_->FindWindow(kTitle);
      return window_.has_value();
    })) << "no window titled "
        << kTitle;
  }

  // Keeps the device busy (as the program's polling does) until `done` holds
  // or the deadline passes.
  bool PollUntil(const std::function<bool()>& done) {
    const auto deadline = Clock::now() + kDeadline;
    while (Clock::now() < deadline) {
      for (int i = 0; i < 20; ++i) device_->ReadPointer();
      if (done()) return true;
    }
    return false;
  }

  // Waits until a screenshot of the window shows the buffer; the last
  // difference seen otherwise.
  std::string WaitForPicture() {
    std::string difference = "no screenshot";
    PollUntil([&] {
      device_->SleepMs(20);
      const auto shot = server_->Screenshot(*window_);
      difference = shot ? FirstDifference(*shot, fb_, at_) : "no screenshot";
      return difference.empty();
    });
    return difference;
  }

  // Reads the pointer until `accept` takes a reading.
  std::optional<pc::PointerState> ReadUntil(const std::function<bool(pc::PointerState)>& accept) {
    const auto deadline = Clock::now() + kDeadline;
    while (Clock::now() < deadline) {
      const pc::PointerState p = device_->ReadPointer();
      if (accept(p)) return p;
    }
    return std::nullopt;
  }

  std::string Window() const { return *window_; }
  // The window pixel at the far corner of logical pixel (x, y).
  std::string WindowX(int x) const { return std::to_string(at_.left + (x + 1) * at_.scale - 1); }
  std::string WindowY(int y) const { return std::to_string(at_.top + (y + 1) * at_.scale - 1); }

  // Clicks at window pixel (wx, wy) and gives the press and the release read.
  std::pair<std::optional<pc::PointerState>, std::optional<pc::PointerState>> Click(
      const std::string& wx, const std::string& wy, const std::vector<std::string>& click) {
    std::vector<std::string> args = {"mousemove", "--window", Window(), wx, wy};
    args.insert(args.end(), click.begin(), click.end());
    if (!server_->Xdotool(args).Ok()) return {};
    const auto press = ReadUntil([](pc::PointerState p) { return p.buttons != 0; });
    const auto release = ReadUntil([](pc::PointerState p) { return p.buttons == 0; });
    return {press, release};
  }

  int server_width_ = 1280;
  int server_height_ = 1024;
  Placement at_{};
  std::unique_ptr<Xvfb> server_;
  std::unique_ptr<pc::Device> device_;
  pc::Framebuffer fb_;
  std::optional<std::string> window_;
};

class SdlWindowTest : public SdlWindowFixture, public testing::WithParamInterface<int> {
 protected:
  void OpenAtScale() {
    const int s = GetParam();
    Open({false, s}, {pc::kScreenWidth * s, pc::kScreenHeight * s, s});
  }
};

TEST_P(SdlWindowTest, ShowsTheBufferInItsExactColoursAndFollowsChanges) {
  OpenAtScale();
  ASSERT_TRUE(window_);
  EXPECT_EQ(WaitForPicture(), "") << "first frame";

  // A change in a band of rows (presented as a partial update) and a single
  // pixel at the far corner.
  for (int y = 300; y < 310; ++y) {
    for (int x = 100; x < 500; ++x) fb_.pixels[y * pc::kScreenWidth + x] = 12;
  }
  fb_.pixels[pc::kScreenWidth * pc::kScreenHeight - 1] = 9;
  ++fb_.generation;
  EXPECT_EQ(WaitForPicture(), "") << "after drawing";

  device_->CloseScreen();
  EXPECT_TRUE(PollUntil([&] { return !server_->FindWindow(kTitle).has_value(); }))
      << "the window stays after CloseScreen";
  device_->SleepMs(5);  // a pause with no window: no frame is due
}

TEST_P(SdlWindowTest, ClicksArriveAtTheirScreenCoordinates) {
  OpenAtScale();
  ASSERT_TRUE(window_);
  struct Case {
    int x, y;
    std::vector<std::string> click;
  };
  const std::vector<std::string> normal = {"click", "1"};
  const std::vector<std::string> at_once = {"click", "--delay", "0", "1"};
  for (const Case& c : {Case{0, 0, normal}, Case{639, 479, at_once}, Case{317, 123, normal},
                        Case{5, 470, at_once}, Case{600, 2, at_once}}) {
    SCOPED_TRACE("click at " + std::to_string(c.x) + "," + std::to_string(c.y));
    const auto [press, release] = Click(WindowX(c.x), WindowY(c.y), c.click);
    ASSERT_TRUE(press) << "the press was never seen";
    EXPECT_EQ(press->buttons, pc::kLeftButton);
    EXPECT_EQ(press->x, c.x);
    EXPECT_EQ(press->y, c.y);
    ASSERT_TRUE(release) << "the release was never seen";
    EXPECT_EQ(release->x, c.x);
    EXPECT_EQ(release->y, c.y);
  }
  // A move alone updates the position.
  ASSERT_TRUE(
      server_->Xdotool({"mousemove", "--window", Window(), WindowX(200), WindowY(300)}).Ok());
  EXPECT_TRUE(ReadUntil([](pc::PointerState p) { return p.x == 200 && p.y == 300; }));
}

TEST_P(SdlWindowTest, TypedKeysReachTheKeyQueue) {
  OpenAtScale();
  ASSERT_TRUE(window_);
  // Without a window manager the keyboard follows the pointer.
  ASSERT_TRUE(server_->Xdotool({"mousemove", "--window", Window(), "10", "10"}).Ok());
  ASSERT_TRUE(server_->Xdotool({"type", "--delay", "0", "a7"}).Ok());
  // Alt with a letter or digit is an extended key and types nothing; Ctrl
  // with a digit types nothing either.
  ASSERT_TRUE(
      server_->Xdotool({"key", "Return", "Left", "F12", "alt+x", "ctrl+1", "alt+1", "b", "ctrl+c"})
          .Ok());
  const std::vector<int> want = {'a', '7', 13, 0, 75, 0, 134, 0, 45, 0, 120, 'b', pc::kBreakKey};
  std::vector<int> got;
  PollUntil([&] {
    while (device_->KeyAvailable()) got.push_back(device_->ReadKey());
    return got.size() >= want.size();
  });
  EXPECT_EQ(got, want);
}

// A click amid fast motion (one xdotool run of hundreds of moves, the click
// in the middle) is seen at its place, and so is its release.
TEST_F(SdlWindowFixture, AClickDuringFastMotionIsSeen) {
  Open({false, 1}, {640, 480, 1});
  ASSERT_TRUE(window_);
  std::vector<std::string> args;
  const auto move = [&](int x, int y) {
    for (const std::string& a : {std::string("mousemove"), std::string("--window"), Window(),
                                 std::to_string(x), std::to_string(y)}) {
      args.push_back(a);
    }
  };
  for (int i = 0; i < 300; ++i) move(20 + i, 400 - i);
  move(317, 123);
  for (const char* a : {"click", "--delay", "0", "1"}) args.emplace_back(a);
  for (int i = 0; i < 300; ++i) move(600 - i, 20 + i);
  bool sent = false;
  std::thread mover([&] { sent = server_->Xdotool(args).Ok(); });
  const auto press = ReadUntil([](pc::PointerState p) { return p.buttons != 0; });
  const auto release = ReadUntil([](pc::PointerState p) { return p.buttons == 0; });
  mover.join();
  ASSERT_TRUE(sent);
  ASSERT_TRUE(press) << "the press was never seen";
  EXPECT_EQ(press->x, 317);
  EXPECT_EQ(press->y, 123);
  ASSERT_TRUE(release) << "the release was never seen";
  EXPECT_EQ(release->x, 317);
  EXPECT_EQ(release->y, 123);
  // The motion after the click ends where it ended.
  EXPECT_TRUE(ReadUntil([](pc::PointerState p) { return p.x == 301 && p.y == 319; }));
}

// The screensaver may run unless the driver file says screensaver=off.
TEST_F(SdlWindowFixture, TheScreensaverFollowsTheSetting) {
  for (const bool allowed : {true, false, true}) {
    SCOPED_TRACE(allowed ? "screensaver=on" : "screensaver=off");
    pc::DisplaySettings settings{false, 1};
    settings.screensaver = allowed;
    Open(settings, {640, 480, 1});
    ASSERT_TRUE(window_);
    EXPECT_EQ(pc::ScreenSaverAllowed(*device_), allowed);
    device_->CloseScreen();
  }
}

// The pointer's visibility reaches the window at the device's next turn, as
// the picture does.
TEST_F(SdlWindowFixture, PointerVisibilityReachesTheWindowAtTheNextTurn) {
  Open({false, 1}, {640, 480, 1});  // the pointer hidden
  ASSERT_TRUE(window_);
  for (const bool visible : {false, true, false}) {
    device_->SetPointerVisible(visible);
    device_->KeyAvailable();
    EXPECT_EQ(pc::PointerShownInWindow(*device_), visible);
  }
}

// A display whose lower rows are reserved (a panel, told through the
// desktop's work area) gets the scale that fits above them.
TEST_F(SdlWindowFixture, AutoScaleFitsTheUsableArea) {
  if (!OnPath("xprop")) GTEST_SKIP() << "not installed: xprop";
  ASSERT_TRUE(server_
                  ->Run({"xprop", "-root", "-f", "_NET_WORKAREA", "32c", "-set", "_NET_WORKAREA",
                         "0, 0, 1280, 950"})
                  .Ok());
  Open({false, 0}, {640, 480, 1});
  ASSERT_TRUE(window_);
  EXPECT_EQ(WaitForPicture(), "");
}

// Full screen on a 1280x1024 display: the picture at scale 2 with black bars
// of 32 rows above and below; clicks in a bar clamp to the picture's edge.
TEST_F(SdlWindowFixture, FullScreenKeepsTheAspectAndMapsClicks) {
  Open({true, 0}, {1280, 1024, 2, 0, 32});
  ASSERT_TRUE(window_);
  EXPECT_EQ(WaitForPicture(), "");
  const std::vector<std::string> at_once = {"click", "--delay", "0", "1"};
  struct Case {
    int wx, wy, x, y;
  };
  for (const Case& c : {Case{201, 133, 100, 50}, Case{1279, 5, 639, 0}, Case{0, 1020, 0, 479}}) {
    SCOPED_TRACE("click at window " + std::to_string(c.wx) + "," + std::to_string(c.wy));
    const auto [press, release] = Click(std::to_string(c.wx), std::to_string(c.wy), at_once);
    ASSERT_TRUE(press && release);
    EXPECT_EQ(press->x, c.x);
    EXPECT_EQ(press->y, c.y);
  }
}

// Scale 0 asks for the largest that fits the 1280x1024 display, and so does a
// scale too large for it.
TEST_F(SdlWindowFixture, ScaleDefaultsToTheLargestThatFits) {
  for (const int asked : {0, 5}) {
    SCOPED_TRACE("scale " + std::to_string(asked));
    Open({false, asked}, {1280, 960, 2});
    ASSERT_TRUE(window_);
    EXPECT_EQ(WaitForPicture(), "");
    device_->CloseScreen();
  }
}

// Full screen on a 1920x1080 display: whole pixels by default (scale 2,
// centred on black), the fractional fill of the height with scale=fill.
class SdlFullHdTest : public SdlWindowFixture {
 protected:
  SdlFullHdTest() {
    server_width_ = 1920;
    server_height_ = 1080;
  }
};

TEST_F(SdlFullHdTest, AutoScaleGivesEvenPixelsCentred) {
  Open({true, 0}, {1920, 1080, 2, 320, 60});
  ASSERT_TRUE(window_);
  EXPECT_EQ(WaitForPicture(), "");
}

TEST_F(SdlFullHdTest, FillStretchesToTheHeightAndMapsClicks) {
  pc::DisplaySettings settings{true, 0};
  settings.fill = true;
  Open(settings, {1920, 1080, 1});
  // No black in the picture, so its extent shows against the bars.
  for (auto& p : fb_.pixels) p = p == 0 ? 8 : p;
  ++fb_.generation;
  ASSERT_TRUE(window_);
  std::string extent;
  EXPECT_TRUE(PollUntil([&] {
    device_->SleepMs(20);
    const auto shot = server_->Screenshot(*window_);
    if (!shot) return false;
    int left = shot->width, right = -1, top = shot->height, bottom = -1;
    for (int y = 0; y < shot->height; ++y) {
      for (int x = 0; x < shot->width; ++x) {
        if (shot->At(x, y) == 0) continue;
        left = std::min(left, x);
        right = std::max(right, x);
        top = std::min(top, y);
        bottom = std::max(bottom, y);
      }
    }
    extent = std::to_string(left) + "," + std::to_string(top) + " " +
             std::to_string(right - left + 1) + "x" + std::to_string(bottom - top + 1);
    return extent == "240,0 1440x1080";
  })) << extent;
  const std::vector<std::string> at_once = {"click", "--delay", "0", "1"};
  struct Case {
    int wx, wy, x, y;
  };
  for (const Case& c : {Case{240, 0, 0, 0}, Case{1679, 1079, 639, 479}, Case{960, 540, 320, 240},
                        Case{100, 500, 0, 222}}) {
    SCOPED_TRACE("click at window " + std::to_string(c.wx) + "," + std::to_string(c.wy));
    const auto [press, release] = Click(std::to_string(c.wx), std::to_string(c.wy), at_once);
    ASSERT_TRUE(press && release);
    EXPECT_EQ(press->x, c.x);
    EXPECT_EQ(press->y, c.y);
  }
}

INSTANTIATE_TEST_SUITE_P(Scales, SdlWindowTest, testing::Values(1, 2),
                         [](const testing::TestParamInfo<int>& p) {
                           return "Scale" + std::to_string(p.param);
                         });

}  // namespace
}  // namespace kvytest
