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
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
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
    // Keys go to the menu through a pipe that closes when it ends; a write
    // that comes too late must not end the test.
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
    for (const char* name : {"kvy20", "kvydos", "EGAVGA.BGI", "LITT.CHR"}) {
      ASSERT_TRUE(fs::exists(kvy_ / name)) << name;
    }
    xvfb_ = std::make_unique<Xvfb>();
    ASSERT_TRUE(xvfb_->Running());
    env_ = {"KVY_DRIVES=C=" + c_.string() + ";D=" + d_.string(), "DISPLAY=" + xvfb_->Display(),
            "KVY_CWD=", "KVY_MOUSE=", "HOME=" + home_.string()};
  }

  void TearDown() override {
    menu_.reset();
    xvfb_.reset();
    std::error_code ec;
    if (!root_.empty()) {
      for (auto& e : fs::recursive_directory_iterator(root_, ec)) {
        fs::permissions(e.path(), fs::perms::owner_all, fs::perm_options::add, ec);
      }
      fs::remove_all(root_, ec);
    }
  }

  // The display settings: a window at this scale. Without a call the
  // installed settings stay.
  void SetScale(int scale) {
    scale_ = scale;
    WriteFile(kvy_ / "EGAVGA.BGI",
              "KVY-VGA-DRIVER 1\nmode=window\nscale=" + std::to_string(scale) + "\n");
  }

  // The installer, answered through a pipe; its output is kept.
  int Install(std::string_view answer = "y") {
    Process p({(kvy_ / "kvy20").string()}, kvy_, env_);
    p.Write(answer);
    p.CloseInput();
    const int code = p.Wait(20s);
    installer_output_ = p.Output();
    return code;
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

  // With KVY_E2E_SHOTS naming a folder, keeps a screenshot there as NAME.png
  // (the README's pictures come from here).
  void KeepShot(const std::string& name) {
    const char* folder = std::getenv("KVY_E2E_SHOTS");
    if (folder == nullptr) return;
    xvfb_->Run({"import", "-window", window_, (fs::path(folder) / (name + ".png")).string()});
  }

  // The colour at a 640x480 screen point, read from the middle of its cell.
  std::uint32_t At(const Image& img, int x, int y) const {
    return img.At(x * scale_ + scale_ / 2, y * scale_ + scale_ / 2);
  }
  bool WholeScreen(const Image& img) const {
    return img.width >= 640 * scale_ && img.height >= 480 * scale_;
  }

  // Polls the window until the point shows the colour.
  bool WaitPixel(int x, int y, std::uint32_t rgb, std::chrono::milliseconds limit = 10s) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < deadline) {
      if (auto img = Shot(); img && WholeScreen(*img) && At(*img, x, y) == rgb) return true;
      std::this_thread::sleep_for(20ms);
    }
    return false;
  }

  bool WaitMainScreen() { return WaitPixel(100, 10, kRed) && WaitPixel(3, 100, kBlue); }
  // The dialogs at 175,165 cover this point of the background with their title bar.
  bool WaitDialog() { return WaitPixel(185, 175, kRed); }
  bool WaitDialogGone() { return WaitPixel(185, 175, kBlue); }

  // The colours of an area now; empty without a screenshot.
  std::vector<std::uint32_t> PixelsOf(Area a) {
    std::vector<std::uint32_t> out;
    auto img = Shot();
    if (!img || !WholeScreen(*img)) return out;
    for (int y = a.top; y <= a.bottom; ++y) {
      for (int x = a.left; x <= a.right; ++x) out.push_back(At(*img, x, y));
    }
    return out;
  }

  // Polls the window until the area shows something other than `before`.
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

  // A click whose effect shows in `a`: true once it does.
  bool ClickAndWait(int x, int y, Area a) {
    const auto before = PixelsOf(a);
    if (before.empty()) return false;
    Click(x, y);
    return WaitChange(a, before);
  }

  // Types `text` into the field inside `a`, waiting after each character
  // that draws until it shows, so every key has been taken before the next
  // click. A blank draws nothing: it goes with the character after it.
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

  // White pixels inside an area (a caption drawn there); -1 without a
  // screenshot.
  int WhiteIn(Area a) {
    const auto pixels = PixelsOf(a);
    if (pixels.empty()) return -1;
    int n = 0;
    for (std::uint32_t p : pixels) n += p == kWhite ? 1 : 0;
    return n;
  }

  // Asks a window to close, as a window manager's close button does.
  bool CloseWindow(const std::string& id);
  bool CloseWindow() { return CloseWindow(window_); }

  void Click(int x, int y) {
    const RunResult r =
        xvfb_->Xdotool({"mousemove", "--window", window_, std::to_string(x * scale_),
                        std::to_string(y * scale_), "click", "1"});
    ASSERT_TRUE(r.Ok()) << r.err;
  }

  void Type(std::string_view text) {
    const RunResult r = xvfb_->Xdotool({"type", "--delay", "40", std::string(text)});
    ASSERT_TRUE(r.Ok()) << r.err;
  }

  // Exit To Dos, Yes, and a key at "press any key...": the loop ends.
  void ExitMenu() {
    Click(320, 425);
    ASSERT_TRUE(WaitDialog());
    Click(245, 280);
    ASSERT_TRUE(menu_->WaitForOutput("press any key...", 15s)) << menu_->Output();
    // The wait for a key first drops the keys already there, so one written
    // too early is lost: a key every 50 ms until the run has ended.
    const auto deadline = std::chrono::steady_clock::now() + 15s;
    while (menu_->Running() && std::chrono::steady_clock::now() < deadline) {
      menu_->Write("x");
      std::this_thread::sleep_for(50ms);
    }
    EXPECT_EQ(menu_->Wait(15s), 0) << menu_->Output();
    EXPECT_TRUE(menu_->Output().find("[ Exiting KVY v2.21, type KVY to return ]") !=
                std::string::npos)
        << menu_->Output();
    EXPECT_FALSE(fs::exists(kvy_ / "kvy20run.bat"));
  }

  // Edit A Button, the prompt's Ok and the first button of the page: in the
  // editor, the folder on row `folder_row` of the folder list is opened, the
  // caption typed, the first file of the folder chosen and the parameters
  // typed. The editor stays open for its Ok.
  void FillFirstButton(int folder_row, std::string_view caption, std::string_view params) {
    Click(320, 53);
    ASSERT_TRUE(WaitDialog());
    Click(320, 280);
    ASSERT_TRUE(WaitDialogGone());
    Click(83, 137);
    ASSERT_TRUE(WaitPixel(55, 30, kRed)) << "the editor did not open";
    ASSERT_TRUE(ClickAndWait(100, 141 + folder_row * kRowPitch + kRowPitch / 2, kFileListArea));
    // Keys go to the field with the focus; a click gives it, and shows nothing.
    // So the caption is typed while the folder list has the focus (it takes no
    // keys), the file chosen in between shows the focus has moved on, and the
    // parameters are typed after that.
    Click(140, 82);  // the caption field
    ASSERT_TRUE(TypeInto(kCaptionArea, caption));
    ASSERT_TRUE(ClickAndWait(250, 141 + kRowPitch / 2, kFileNameArea));  // the first file
    Click(400, 100);                                                     // the parameters field
    ASSERT_TRUE(TypeInto(kParamsArea, params));
  }

  // The editor's Ok.
  void CloseEditor() {
    Click(115, 430);
    ASSERT_TRUE(WaitPixel(55, 30, kGrey)) << "the editor did not close";
  }

  std::string DataFile() { return ReadFile(kvy_ / "kvy20.dat"); }

  // Writes a data file whose only button is entry 0 of page 1; gives its bytes.
  std::string StoreWithFirstButton(const std::string& entry) {
    std::string data(157500, '\0');
    data.replace(0, entry.size(), entry);
    WriteFile(kvy_ / "kvy20.dat", data);
    return data;
  }

  // Polls the data file until entry `index` of page `page` (from 0) holds `bytes`.
  bool WaitDataEntry(int page, int index, const std::string& bytes) {
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (std::chrono::steady_clock::now() < deadline) {
      const std::string data = DataFile();
      const std::size_t at = static_cast<std::size_t>(page) * 5250 + index * 250;
      if (data.size() == 157500 && data.compare(at, 250, bytes) == 0) return true;
      std::this_thread::sleep_for(50ms);
    }
    return false;
  }

  fs::path root_, c_, d_, kvy_, home_;
  std::unique_ptr<Xvfb> xvfb_;
  std::vector<std::string> env_;
  std::unique_ptr<Process> menu_;
  std::string window_;
  std::string installer_output_;
  // Window pixels per screen point; a test that looks at the window sets it
  // with SetScale.
  int scale_ = 1;
};

}  // namespace e2e
}  // namespace kvytest
