// The SDL device in a real window on a private X server: the picture it shows
// has the buffer's exact colours at every scale, xdotool clicks arrive at the
// right screen coordinates (also press and release in one batch), and typed
// keys reach the key queue.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>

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

// The first pixel where `shot` differs from `fb` shown at `scale`, as text;
// empty when they agree everywhere.
std::string FirstDifference(const Image& shot, const pc::Framebuffer& fb, int scale) {
  if (shot.width != pc::kScreenWidth * scale || shot.height != pc::kScreenHeight * scale) {
    return "window is " + std::to_string(shot.width) + "x" + std::to_string(shot.height);
  }
  for (int y = 0; y < shot.height; ++y) {
    for (int x = 0; x < shot.width; ++x) {
      const std::uint32_t want = pc::kPalette[fb.At(x / scale, y / scale)];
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

class SdlWindowTest : public testing::TestWithParam<int> {
 protected:
  void SetUp() override {
    KVY_REQUIRE_XVFB();
    server_ = std::make_unique<Xvfb>();
    ASSERT_TRUE(server_->Running()) << "Xvfb did not start";
    server_->ExportDisplay();
    device_ = pc::MakeSdlDevice();
    ASSERT_TRUE(device_->PointerPresent()) << "no SDL video on " << server_->Display();
  }

  void TearDown() override {
    device_.reset();
    server_.reset();
  }

  int Scale() const { return GetParam(); }

  // Opens the window at the test's scale and waits until it is mapped.
  void Open() {
    DrawPattern(fb_);
    ASSERT_TRUE(device_->OpenScreen({false, Scale()}, &fb_));
    device_->SetPointerVisible(false);
    ASSERT_TRUE(PollUntil([&] {
      window_ = server_->FindWindow(kTitle);
      return window_.has_value();
    })) << "no window titled " << kTitle;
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
      difference = shot ? FirstDifference(*shot, fb_, Scale()) : "no screenshot";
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
  std::string WindowX(int x) const { return std::to_string(x * Scale() + Scale() - 1); }
  std::string WindowY(int y) const { return std::to_string(y * Scale() + Scale() - 1); }

  std::unique_ptr<Xvfb> server_;
  std::unique_ptr<pc::Device> device_;
  pc::Framebuffer fb_;
  std::optional<std::string> window_;
};

TEST_P(SdlWindowTest, ShowsTheBufferInItsExactColoursAndFollowsChanges) {
  Open();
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
}

TEST_P(SdlWindowTest, ClicksArriveAtTheirScreenCoordinates) {
  Open();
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
    std::vector<std::string> args = {"mousemove", "--window", Window(), WindowX(c.x), WindowY(c.y)};
    args.insert(args.end(), c.click.begin(), c.click.end());
    ASSERT_TRUE(server_->Xdotool(args).Ok());

    const auto press = ReadUntil([](pc::PointerState p) { return p.buttons != 0; });
    ASSERT_TRUE(press) << "the press was never seen";
    EXPECT_EQ(press->buttons, pc::kLeftButton);
    EXPECT_EQ(press->x, c.x);
    EXPECT_EQ(press->y, c.y);
    const auto release = ReadUntil([](pc::PointerState p) { return p.buttons == 0; });
    ASSERT_TRUE(release) << "the release was never seen";
    EXPECT_EQ(release->x, c.x);
    EXPECT_EQ(release->y, c.y);
  }
  // A move alone updates the position.
  ASSERT_TRUE(server_->Xdotool({"mousemove", "--window", Window(), WindowX(200), WindowY(300)}).Ok());
  EXPECT_TRUE(ReadUntil([](pc::PointerState p) { return p.x == 200 && p.y == 300; }));
}

TEST_P(SdlWindowTest, TypedKeysReachTheKeyQueue) {
  Open();
  ASSERT_TRUE(window_);
  // Without a window manager the keyboard follows the pointer.
  ASSERT_TRUE(server_->Xdotool({"mousemove", "--window", Window(), "10", "10"}).Ok());
  ASSERT_TRUE(server_->Xdotool({"type", "--delay", "0", "a7"}).Ok());
  ASSERT_TRUE(server_->Xdotool({"key", "Return", "Left", "F12", "ctrl+c"}).Ok());
  const std::vector<int> want = {'a', '7', 13, 0, 75, 0, 134, pc::kBreakKey};
  std::vector<int> got;
  PollUntil([&] {
    while (device_->KeyAvailable()) got.push_back(device_->ReadKey());
    return got.size() >= want.size();
  });
  EXPECT_EQ(got, want);
}

INSTANTIATE_TEST_SUITE_P(Scales, SdlWindowTest, testing::Values(1, 2),
                         [](const testing::TestParamInfo<int>& p) {
                           return "Scale" + std::to_string(p.param);
                         });

}  // namespace
}  // namespace kvytest
