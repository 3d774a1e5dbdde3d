// Helpers shared by the graphics and font tests: a machine with the driver
// file (and optionally the small font) in its current folder, graphics on.
#pragma once

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/graph.h"
#include "platform/machine.h"
#include "support/machine_fixture.h"

namespace kvytest {

class GraphTest : public MachineTest {
 public:
  // Copies a file the build produced into the test's folder.
  void CopyBuilt(const std::string& name) {
    std::filesystem::copy_file(std::filesystem::path(KVY_BUILD_DIR) / name, dir.path() / name,
                               std::filesystem::copy_options::overwrite_existing);
  }
  void StartGraphics() {
    CopyBuilt("EGAVGA.BGI");
    int driver = pc::kVgaDriver, mode = pc::kVgaHiMode;
    pc::InitGraph(driver, mode, "");
    ASSERT_TRUE(pc::GraphicsOn());
  }
  void UseSmallFont() {
    CopyBuilt("LITT.CHR");
    pc::SetTextStyle(pc::kSmallFont, pc::kHorizontalDir, 4);
  }
  // Pixels of colour `c` inside the rectangle, both corners included.
  int Count(int c, int x0 = 0, int y0 = 0, int x1 = pc::kScreenWidth - 1,
            int y1 = pc::kScreenHeight - 1) const {
    const auto& px = pc::Screen().pixels;
    long n = 0;
    for (int y = y0; y <= y1; ++y) {
      const auto row = px.begin() + y * pc::kScreenWidth;
      n += std::count(row + x0, row + x1 + 1, c);
    }
    return static_cast<int>(n);
  }
  std::vector<std::uint8_t> Snapshot() const {
    const auto& px = pc::Screen().pixels;
    return {px.begin(), px.end()};
  }
};

}  // namespace kvytest
