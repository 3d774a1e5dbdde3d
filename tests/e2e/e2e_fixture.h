// A launcher session for end-to-end tests: the binaries installed with cmake
// --install into C:\KVY of a private folder (drives C: and D: below it), a
// private X server, the menu loop started through kvydos and KVY.BAT, and
// the clicks, keys and screen checks a user's session is made of. Every wait
// has a time bound and waits for what a click or a key must change.
#pragma once

#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "e2e/process.h"
#include "support/xvfb.h"

namespace kvytest {

namespace e2e {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

inline constexpr std::string_view kTitle = "Klonvy v2.21";
inline constexpr std::uint32_t kBlue = 0x0000AA, kRed = 0xAA0000, kGrey = 0x555555,
                               kWhite = 0xFFFFFF;
// Rows of the editor's lists: TextHeight of the small font (7) + 3.
inline constexpr int kRowPitch = 10;

// A rectangle of 640x480 screen points, corners included.
struct Area {
  int left, top, right, bottom;
};
// The insides of the fields a click or a key changes.
inline constexpr Area kPageLabelArea{5, 456, 200, 474};
inline constexpr Area kCaptionArea{66, 71, 217, 94};
inline constexpr Area kParamsArea{321, 71, 484, 154};
inline constexpr Area kFileListArea{206, 141, 304, 264};
inline constexpr Area kFileNameArea{66, 326, 146, 349};
// A button's caption on the first place of a page.
inline constexpr Area kFirstCaptionArea{10, 124, 156, 150};

inline std::string ReadFile(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline void WriteFile(const fs::path& p, std::string_view bytes) {
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// One counted string field as it stands in the data file.
inline std::string Field(std::string_view text, std::size_t capacity) {
  std::string f(capacity + 1, '\0');
  f[0] = static_cast<char>(text.size());
  f.replace(1, text.size(), text);
  return f;
}

// A button entry of the data file.
inline std::string Entry(std::string_view name, std::string_view dir, std::string_view file,
                         std::string_view params) {
  return Field(name, 40) + Field(dir, 67) + Field(file, 12) + Field(params, 127);
}

class LauncherSession : public ::testing::Test {
 protected:
  void SetUp() override {
    KVY_REQUIRE_XVFB();
    // Keys go to the menu through a pipe that closes when it ends.
    signal(SIGPIPE, SIG_IGN);
    std::string pattern = (fs::temp_directory_path() / "kvye2e.XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    root_ = pattern;
    c_ = root_ / "c";
    d_ = root_ / "d";
    kvy_ = c_ / "KVY";
    home_ = root_ / "home";
    fs::create_directories(kvy_);
    fs::create_directories(d_);
    fs::create_directories(home_);
    const RunResult install =
        RunCommand({"cmake", "--install", KVY_BUILD_DIR, "--prefix", kvy_.string()}, {}, 60s);
    ASSERT_TRUE(install.Ok()) << install.out << install.err;
    xvfb_ = std::make_unique<Xvfb>();
    ASSERT_TRUE(xvfb_->Running());
    env_ = {"KVY_DRIVES=C=" + c_.string() + ";D=" + d_.string(), "DISPLAY=" + xvfb_->Display(),
            "KVY_CWD=", "KVY_MOUSE=", "HOME=" + home_.string()};
    WriteFile(kvy_ / "EGAVGA.BGI", "KVY-VGA-DRIVER 1\nmode=window\nscale=1\n");
  }

  void TearDown() override {
    menu_.reset();
    xvfb_.reset();
    std::error_code ec;
    if (!root_.empty()) fs::remove_all(root_, ec);
  }

  // The installer, answered with y.
  int Install() {
    Process p({(kvy_ / "kvy20").string()}, kvy_, env_);
    p.Write("y");
    p.CloseInput();
    return p.Wait(20s);
  }

  void StartMenu() {
    menu_ = std::make_unique<Process>(
        std::vector<std::string>{(kvy_ / "kvydos").string(), "KVY.BAT"}, kvy_, env_);
    ASSERT_TRUE(menu_->Started());
    ASSERT_TRUE(WaitWindow()) << menu_->Output();
    ASSERT_TRUE(WaitMainScreen()) << menu_->Output();
  }

  bool WaitWindow(std::chrono::milliseconds limit = 15s) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < deadline) {
      if (auto id = xvfb_->FindWindow(kTitle)) {
        window_ = *id;
        return true;
      }
      std::this_thread::sleep_for(20ms);
    }
    return false;
  }

  static bool WaitForFile(const fs::path& p, std::chrono::milliseconds limit = 15s) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < deadline) {
      if (fs::exists(p)) return true;
      std::this_thread::sleep_for(10ms);
    }
    return false;
  }

  std::optional<Image> Shot() { return xvfb_->Screenshot(window_); }
  static std::uint32_t At(const Image& img, int x, int y) { return img.At(x, y); }

  bool WaitPixel(int x, int y, std::uint32_t rgb, std::chrono::milliseconds limit = 10s) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < deadline) {
      if (auto img = Shot();
          img && img->width >= 640 && img->height >= 480 && At(*img, x, y) == rgb) {
        return true;
      }
      std::this_thread::sleep_for(20ms);
    }
    return false;
  }
  bool WaitMainScreen() { return WaitPixel(100, 10, kRed) && WaitPixel(3, 100, kBlue); }
  bool WaitDialog() { return WaitPixel(185, 175, kRed); }
  bool WaitDialogGone() { return WaitPixel(185, 175, kBlue); }

  std::vector<std::uint32_t> PixelsOf(Area a) {
    std::vector<std::uint32_t> out;
    auto img = Shot();
    if (!img || img->width < 640 || img->height < 480) return out;
    for (int y = a.top; y <= a.bottom; ++y) {
      for (int x = a.left; x <= a.right; ++x) out.push_back(At(*img, x, y));
    }
    return out;
  }
  bool WaitChange(Area a, const std::vector<std::uint32_t>& before,
                  std::chrono::milliseconds limit = 10s) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < deadline) {
      const auto now = PixelsOf(a);
      if (!now.empty() && now != before) return true;
      std::this_thread::sleep_for(20ms);
    }
    return false;
  }
  bool ClickAndWait(int x, int y, Area a) {
    const auto before = PixelsOf(a);
    if (before.empty()) return false;
    Click(x, y);
    return WaitChange(a, before);
  }
  // Types into the field inside `a`, waiting after each character that draws.
  bool TypeInto(Area a, std::string_view text) {
    std::size_t from = 0;
    for (std::size_t k = 0; k < text.size(); ++k) {
      if (text[k] == ' ' && k + 1 < text.size()) continue;
      const auto before = PixelsOf(a);
      Type(text.substr(from, k + 1 - from));
      from = k + 1;
      if (text[k] != ' ' && !WaitChange(a, before)) return false;
    }
    return true;
  }
  int WhiteIn(Area a) {
    int n = 0;
    for (std::uint32_t p : PixelsOf(a)) n += p == kWhite ? 1 : 0;
    return n;
  }

  void Click(int x, int y) {
    const RunResult r = xvfb_->Xdotool(
        {"mousemove", "--window", window_, std::to_string(x), std::to_string(y), "click", "1"});
    ASSERT_TRUE(r.Ok()) << r.err;
  }
  void Type(std::string_view text) {
    const RunResult r = xvfb_->Xdotool({"type", "--delay", "40", std::string(text)});
    ASSERT_TRUE(r.Ok()) << r.err;
  }

  // A data file whose only button is entry 0 of page 1.
  void StoreWithFirstButton(const std::string& entry) {
    std::string data(157500, '\0');
    data.replace(0, entry.size(), entry);
    WriteFile(kvy_ / "kvy20.dat", data);
  }

  // Exit To Dos, Yes, and keys at "press any key..." until the loop ends.
  void ExitMenu() {
    Click(320, 425);
    ASSERT_TRUE(WaitDialog());
    Click(245, 280);
    ASSERT_TRUE(menu_->WaitForOutput("press any key...", 15s)) << menu_->Output();
    const auto deadline = std::chrono::steady_clock::now() + 15s;
    while (menu_->Running() && std::chrono::steady_clock::now() < deadline) {
      menu_->Write("x");
      std::this_thread::sleep_for(50ms);
    }
    EXPECT_EQ(menu_->Wait(15s), 0) << menu_->Output();
  }

  fs::path root_, c_, d_, kvy_, home_;
  std::unique_ptr<Xvfb> xvfb_;
  std::vector<std::string> env_;
  std::unique_ptr<Process> menu_;
  std::string window_;
};

}  // namespace e2e
}  // namespace kvytest
