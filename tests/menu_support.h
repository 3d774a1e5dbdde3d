// What the main-menu tests share: a machine with graphics on, the run-time
// state of a menu run, the places to click, and the data file on disk.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string_view>
#include <vector>

#include "kit/services.h"
#include "kit/widgets.h"
#include "menu/main_loop.h"
#include "menu/main_screen.h"
#include "platform/graph.h"
#include "platform/machine.h"
#include "store/store.h"
#include "support/machine_fixture.h"

namespace kvytest {

struct Point {
  int x, y;
};

inline Point CentreOf(const kvy::ButtonRec& b) {
  return {b.Left + b.Width / 2, b.Top + b.Height / 2};
}

// Click places of the main screen and the dialogs.
inline constexpr Point kAbout{70, 53}, kEdit{320, 53}, kDelete{568, 53};
inline constexpr Point kPageDown{70, 425}, kExit{320, 425}, kPageUp{568, 425};
inline constexpr Point kHeading{325, 100};
inline constexpr Point kYes{245, 280}, kNo{395, 280}, kOk{320, 280}, kAboutOk{320, 305};
inline Point PageButton(int k) {
  return {8 + 158 * (k % 4) + 75, 122 + 58 * (k / 4) + 15};
}

using Bytes = std::vector<std::uint8_t>;

inline Bytes ReadFileBytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), {});
}
inline void WriteFileBytes(const std::filesystem::path& path, const Bytes& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
}

// Byte offset of entry `k` of page `p` in the data file.
inline std::size_t EntryOffset(int p, int k) {
  return static_cast<std::size_t>(p) * 5250 + k * 250;
}

// Puts `name`, `dir`, `file` and `params` as entry `k` of page `p` of a data file image.
inline void PutEntry(Bytes& data, int p, int k, std::string_view name, std::string_view dir = {},
                     std::string_view file = {}, std::string_view params = {}) {
  kvy::ButtonEntry e{};
  e.Name.Assign(name);
  e.Directory.Assign(dir);
  e.FileName.Assign(file);
  e.Parameters.Assign(params);
  const auto* raw = reinterpret_cast<const std::uint8_t*>(&e);
  std::copy(raw, raw + sizeof e, data.begin() + static_cast<std::ptrdiff_t>(EntryOffset(p, k)));
}

class MenuTest : public MachineTest {
 protected:
  void SetUp() override {
    MachineTest::SetUp();
    StartGraphics();
    kvy::MouseShow();
  }

  // Reads the pointer until the script has no step left, so a scripted
  // clock step takes effect now.
  void ApplyScript() {
    while (device.StepsLeft() > 0) kvy::MouseQuery(3);
  }
  void SetTime(int hour, int minute) {
    device.Clock(hour, minute);
    ApplyScript();
  }

  HeadlessDevice& Click(Point p) { return device.Click(p.x, p.y); }
  // A quiet pause of `readings` pointer readings (no button down).
  HeadlessDevice& Idle(int readings) { return device.Pointer(1, 1, 0, readings); }
  // The exit confirmed: the way a scripted main loop ends.
  void ThenExit() {
    Click(kExit);
    Click(kYes);
  }

  std::filesystem::path DataPath() const { return dir.path() / "kvy20.dat"; }
  // An empty data file image, to fill with PutEntry and WriteData.
  static Bytes EmptyData() { return Bytes(157500, 0); }
  void WriteData(const Bytes& data) const { WriteFileBytes(DataPath(), data); }
  Bytes Data() const { return ReadFileBytes(DataPath()); }

  // The picture as it is now.
  std::vector<std::uint8_t> Picture() const {
    const auto& px = pc::Screen().pixels;
    return {px.begin(), px.end()};
  }
};

}  // namespace kvytest
