// A machine in graphics mode for the interface kit's screen tests: a headless
// device that also lets a test look at the screen whenever the pointer is read
// and logs every change of the pointer's visibility, the driver and font files
// in the current folder, graphics on, the small font at size 4 (the raised-text
// globals are as a menu run sets them, from the machine fixture's reset), and
// the whole screen painted in a ground colour that no widget under test uses.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "kit/widgets.h"
#include "platform/graph.h"
#include "platform/machine.h"
#include "support/machine_fixture.h"

namespace kvytest {

// The colour the screen is painted before each test; no widget here uses it.
inline constexpr int kGround = 7;

using Pixels = std::array<std::uint8_t, pc::kScreenWidth * pc::kScreenHeight>;

class ProbeDevice : public HeadlessDevice {
 public:
  struct Visibility {
    bool visible;
    std::uint64_t generation;  // the screen's drawing count at that moment
  };

  pc::PointerState ReadPointer() override {
    if (on_reading) on_reading();
    return HeadlessDevice::ReadPointer();
  }
  void SetPointerVisible(bool visible) override {
    visibility.push_back({visible, pc::Screen().generation});
    HeadlessDevice::SetPointerVisible(visible);
  }

  std::function<void()> on_reading;  // called before each pointer reading
  std::vector<Visibility> visibility;
};

class KitTest : public MachineTest {
 protected:
  void SetUp() override {
    MachineTest::SetUp();
    pc::UseDevice(&probe);
    for (const char* name : {"EGAVGA.BGI", "LITT.CHR"}) {
      const std::filesystem::path from = std::filesystem::path(KVY_BUILD_DIR) / name;
      if (std::filesystem::exists(from)) std::filesystem::copy_file(from, dir.path() / name);
    }
    int driver = pc::kVgaDriver, mode = pc::kVgaHiMode;
    pc::InitGraph(driver, mode, "");
    ASSERT_TRUE(pc::GraphicsOn());
    pc::SetTextStyle(pc::kSmallFont, pc::kHorizontalDir, 4);
    Paint(kGround);
  }

  static void Paint(int colour) {
    pc::SetFillStyle(pc::kSolidFill, colour);
    pc::Bar(0, 0, pc::kScreenWidth - 1, pc::kScreenHeight - 1);
  }
  static Pixels Snapshot() { return pc::Screen().pixels; }

  // Every pixel of the screen against `expected`; names the first few that
  // differ.
  static ::testing::AssertionResult ScreenIs(const std::function<int(int, int)>& expected) {
    return Differences([&](int x, int y) { return expected(x, y); }, "expected");
  }
  static ::testing::AssertionResult ScreenIs(const Pixels& expected) {
    return Differences([&](int x, int y) { return expected[y * pc::kScreenWidth + x]; },
                       "reference");
  }

  ProbeDevice probe;

 private:
  template <typename F>
  static ::testing::AssertionResult Differences(F want, const char* what) {
    int count = 0;
    std::ostringstream out;
    for (int y = 0; y < pc::kScreenHeight; ++y) {
      for (int x = 0; x < pc::kScreenWidth; ++x) {
        const int w = want(x, y), got = pc::Screen().At(x, y);
        if (w == got) continue;
        if (++count <= 6)
          out << " (" << x << "," << y << ") is " << got << ", " << what << " " << w;
      }
    }
    if (count == 0) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << count << " pixels differ:" << out.str();
  }
};

}  // namespace kvytest
