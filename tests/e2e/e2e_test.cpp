// The launcher as a user meets it: installed into a folder with cmake
// --install, started through the command interpreter and KVY.BAT, driven in a
// real window under Xvfb with xdotool, and checked by the colours on screen,
// the files on disk and what the terminal shows.
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <array>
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

// Last: its macros (None, Status, Bool ...) would clash with the headers above.
#include <X11/Xlib.h>

namespace kvytest {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr std::string_view kTitle = "Klonvy v2.21";
constexpr std::string_view kMarker = "KlonvyStart";
constexpr std::uint32_t kBlue = 0x0000AA, kRed = 0xAA0000, kGrey = 0x555555, kWhite = 0xFFFFFF;
// Rows of the editor's lists: TextHeight of the small font (7) + 3.
constexpr int kRowPitch = 10;

// A rectangle of 640x480 screen points, corners included.
struct Area {
  int left, top, right, bottom;
};
// The insides of the fields a click or a key changes.
constexpr Area kPageLabelArea{5, 456, 200, 474};
constexpr Area kCaptionArea{66, 71, 217, 94};
constexpr Area kParamsArea{321, 71, 484, 154};
constexpr Area kFileListArea{206, 141, 304, 264};
constexpr Area kFileNameArea{66, 326, 146, 349};
constexpr Area kHeadingArea{196, 226, 444, 249};

std::string ReadFile(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void WriteFile(const fs::path& p, std::string_view bytes) {
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// One counted string field as it stands in the data file.
std::string Field(std::string_view text, std::size_t capacity) {
  std::string f(capacity + 1, '\0');
  f[0] = static_cast<char>(text.size());
  f.replace(1, text.size(), text);
  return f;
}

std::string Entry(std::string_view name, std::string_view dir, std::string_view file,
                  std::string_view params) {
  return Field(name, 40) + Field(dir, 67) + Field(file, 12) + Field(params, 127);
}

class EndToEndTest : public ::testing::Test {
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
    fs::create_directories(kvy_);
    fs::create_directories(d_ / "GAMES");
    const RunResult install =
        RunCommand({"cmake", "--install", KVY_BUILD_DIR, "--prefix", kvy_.string()}, {}, 60s);
    ASSERT_TRUE(install.Ok()) << install.out << install.err;
    for (const char* name : {"kvy20", "kvydos", "EGAVGA.BGI", "LITT.CHR"}) {
      ASSERT_TRUE(fs::exists(kvy_ / name)) << name;
    }
    xvfb_ = std::make_unique<Xvfb>();
    ASSERT_TRUE(xvfb_->Running());
    env_ = {"KVY_DRIVES=C=" + c_.string() + ";D=" + d_.string(), "DISPLAY=" + xvfb_->Display(),
            "KVY_CWD=", "KVY_MOUSE="};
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

  void SetScale(int scale) {
    scale_ = scale;
    WriteFile(kvy_ / "EGAVGA.BGI",
              "KVY-VGA-DRIVER 1\nmode=window\nscale=" + std::to_string(scale) + "\n");
  }

  // The installer, answered through a pipe.
  int Install(std::string_view answer) {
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
  static std::uint32_t At(const Image& img, int x, int y, int scale) {
    return img.At(x * scale + scale / 2, y * scale + scale / 2);
  }

  // Polls the window until the point shows the colour.
  bool WaitPixel(int x, int y, std::uint32_t rgb, std::chrono::milliseconds limit = 10s) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < deadline) {
      if (auto img = Shot(); img && img->width >= 640 * scale_ && At(*img, x, y, scale_) == rgb) {
        return true;
      }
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
    if (!img || img->width < 640 * scale_ || img->height < 480 * scale_) return out;
    for (int y = a.top; y <= a.bottom; ++y) {
      for (int x = a.left; x <= a.right; ++x) out.push_back(At(*img, x, y, scale_));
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

  // White pixels inside a rectangle: a caption drawn there.
  int WhiteIn(int left, int top, int right, int bottom) {
    auto img = Shot();
    if (!img) return -1;
    int n = 0;
    for (int y = top; y <= bottom; ++y) {
      for (int x = left; x <= right; ++x) n += At(*img, x, y, scale_) == kWhite ? 1 : 0;
    }
    return n;
  }

  // Asks the window to close, as a window manager's close button does.
  bool CloseWindow() {
    Display* display = XOpenDisplay(xvfb_->Display().c_str());
    if (display == nullptr) return false;
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = std::stoul(window_);
    event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    const Status sent = XSendEvent(display, event.xclient.window, False, NoEventMask, &event);
    XCloseDisplay(display);
    return sent != 0;
  }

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

  std::string DataFile() { return ReadFile(kvy_ / "kvy20.dat"); }

  // Writes a data file whose only button is entry 0 of page 1; gives its bytes.
  std::string StoreWithFirstButton(const std::string& entry) {
    std::string data(157500, '\0');
    data.replace(0, 250, entry);
    WriteFile(kvy_ / "kvy20.dat", data);
    return data;
  }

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

  fs::path root_, c_, d_, kvy_;
  std::unique_ptr<Xvfb> xvfb_;
  std::vector<std::string> env_;
  std::unique_ptr<Process> menu_;
  std::string window_;
  std::string installer_output_;
  int scale_ = 1;
};

TEST_F(EndToEndTest, InstallerWritesTheWrapperBatchFile) {
  EXPECT_EQ(Install("y"), 1);
  EXPECT_NE(installer_output_.find("Current directory is C:\\KVY"), std::string::npos)
      << installer_output_;
  const std::string expected = std::string("echo off\r\n") +
                               "REM     This is the file to start kvy20.exe do not modify this\r\n"
                               "REM     file or the program may not run properly!\r\n"
                               ":Start\r\nC:\r\ncd C:\\KVY\r\nkvy20 " +
                               std::string(kMarker) +
                               "\r\nif not exist kvy20run.bat goto End\r\n"
                               "if exist kvy20run.bat call kvy20run\r\nC:\r\ncd C:\\KVY\r\n"
                               "if exist kvy20run.bat goto Start\r\n:End\r\necho on\r\n";
  EXPECT_EQ(ReadFile(kvy_ / "KVY.BAT"), expected);
}

TEST_F(EndToEndTest, FirstMenuRunTurnsPagesAndExits) {
  SetScale(2);
  ASSERT_EQ(Install("y"), 1);
  StartMenu();
  EXPECT_EQ(At(*Shot(), 3, 100, 2), kBlue);
  ASSERT_TRUE(ClickAndWait(568, 425, kPageLabelArea));  // Page Up
  ASSERT_TRUE(ClickAndWait(568, 425, kPageLabelArea));
  ASSERT_NO_FATAL_FAILURE(ExitMenu());
  EXPECT_EQ(ReadFile(kvy_ / "kvy20.cfg"), std::string("\x02\0\0\0", 4));
  EXPECT_EQ(DataFile(), std::string(157500, '\0'));
}

TEST_F(EndToEndTest, ProgramPutOnAButtonWithTheEditorLaunchesAndTheMenuReturns) {
  SetScale(1);
  fs::create_directories(c_ / "APPS");
  const fs::path marker = root_ / "marker.txt";
  WriteFile(c_ / "APPS" / "mark.sh", "#!/bin/sh\npwd > '" + marker.string() +
                                         "'\necho \"$@\" >> '" + marker.string() + "'\n");
  fs::permissions(c_ / "APPS" / "mark.sh", fs::perms::owner_all);
  WriteFile(c_ / "APPS" / "HELLO.BAT", "@echo off\r\nmark.sh %1 %2\r\n");
  ASSERT_EQ(Install("y"), 1);
  StartMenu();

  // Edit A Button, the prompt's Ok, then the first page button.
  Click(320, 53);
  ASSERT_TRUE(WaitDialog());
  Click(320, 280);
  ASSERT_TRUE(WaitDialogGone());
  Click(83, 137);
  ASSERT_TRUE(WaitPixel(55, 30, kRed)) << "the editor did not open";

  // [Drive (A)] [Drive (B)] [Drive (C)] [Drive (D)] <Previous> APPS KVY: APPS is row 5;
  // in it the file list shows HELLO.BAT, the only program there.
  ASSERT_TRUE(ClickAndWait(100, 141 + 5 * kRowPitch + kRowPitch / 2, kFileListArea));
  // Keys go to the field with the focus; a click gives it, and shows nothing.
  // So the caption is typed while the folder list has the focus (it takes no
  // keys), the file chosen in between shows the focus has moved on, and the
  // parameters are typed after that.
  Click(140, 82);  // the caption field
  ASSERT_TRUE(TypeInto(kCaptionArea, "Hello"));
  ASSERT_TRUE(ClickAndWait(250, 141 + kRowPitch / 2, kFileNameArea));  // HELLO.BAT
  Click(400, 100);                                                     // the parameters field
  ASSERT_TRUE(TypeInto(kParamsArea, "one two"));
  KeepShot("editor");
  Click(115, 430);  // Ok
  ASSERT_TRUE(WaitPixel(55, 30, kGrey)) << "the editor did not close";
  KeepShot("main-screen");
  ASSERT_TRUE(WaitDataEntry(0, 0, Entry("Hello", "c:\\APPS", "HELLO.BAT", "one two")))
      << "entry 0: " << testing::PrintToString(DataFile().substr(0, 250));
  EXPECT_GT(WhiteIn(10, 124, 156, 150), 0) << "the caption is not shown";

  // Launch it: the window goes, the banner shows, the program runs, the menu comes back.
  // The banner is written in text mode, after the graphics were closed.
  Click(83, 137);
  ASSERT_TRUE(menu_->WaitForOutput("Brace yourself...", 10s)) << menu_->Output();
  EXPECT_NE(menu_->Output().find("Launching Program >>>"), std::string::npos) << menu_->Output();
  ASSERT_TRUE(WaitForFile(marker)) << menu_->Output();
  ASSERT_TRUE(WaitWindow()) << "the menu did not come back: " << menu_->Output();
  ASSERT_TRUE(WaitMainScreen());
  EXPECT_EQ(ReadFile(marker), (c_ / "APPS").string() + "\none two\n");
  EXPECT_GT(WhiteIn(10, 124, 156, 150), 0) << "the caption is not shown after the return";
  ASSERT_NO_FATAL_FAILURE(ExitMenu());
  EXPECT_EQ(ReadFile(kvy_ / "kvy20.cfg"), std::string(4, '\0'));
}

TEST_F(EndToEndTest, DeleteAndHeadingSurviveARestart) {
  SetScale(1);
  ASSERT_EQ(Install("y"), 1);
  StoreWithFirstButton(Entry("Old", "C:\\", "OLD.EXE", ""));
  StartMenu();
  EXPECT_GT(WhiteIn(10, 124, 156, 150), 0);

  Click(568, 53);  // Delete A Button
  ASSERT_TRUE(WaitDialog());
  Click(320, 280);  // Ok
  ASSERT_TRUE(WaitDialogGone());
  Click(83, 137);  // the button to delete
  ASSERT_TRUE(WaitDialog());
  Click(245, 280);  // Yes
  ASSERT_TRUE(WaitDialogGone());

  Click(325, 100);  // the page heading
  ASSERT_TRUE(WaitDialog());
  ASSERT_TRUE(TypeInto(kHeadingArea, "My Games"));
  Click(245, 280);  // Ok
  ASSERT_TRUE(WaitDialogGone());
  ASSERT_NO_FATAL_FAILURE(ExitMenu());

  const std::string saved = DataFile();
  ASSERT_EQ(saved.size(), 157500u);
  for (std::size_t at : {0u, 41u, 109u, 122u}) EXPECT_EQ(saved[at], 0) << "length byte " << at;
  EXPECT_EQ(saved.substr(20 * 250, 41), Field("My Games", 40));

  StartMenu();
  EXPECT_EQ(WhiteIn(10, 124, 156, 150), 0) << "the deleted button still shows a caption";
  EXPECT_GT(WhiteIn(202, 92, 448, 108), 0) << "the heading is not shown";
  ASSERT_NO_FATAL_FAILURE(ExitMenu());
}

TEST_F(EndToEndTest, ClosingTheWindowEndsTheRunLikeABreakAndLosesNothing) {
  SetScale(1);
  ASSERT_EQ(Install("y"), 1);
  const std::string data = StoreWithFirstButton(Entry("Keep", "C:\\", "KEEP.EXE", ""));
  StartMenu();
  // Page Up: not stored, as the run does not end normally.
  ASSERT_TRUE(ClickAndWait(568, 425, kPageLabelArea));
  ASSERT_TRUE(CloseWindow());
  EXPECT_EQ(menu_->Wait(15s), 255) << menu_->Output();
  EXPECT_NE(menu_->Output().find("^C"), std::string::npos) << menu_->Output();
  EXPECT_TRUE(DataFile() == data) << "the data file changed";
  EXPECT_FALSE(fs::exists(kvy_ / "kvy20.cfg"));
  EXPECT_FALSE(fs::exists(kvy_ / "kvy20run.bat"));
}

TEST_F(EndToEndTest, RefusalsAndFailuresLoseNothing) {
  ASSERT_EQ(Install("y"), 1);
  const std::string data = StoreWithFirstButton(Entry("Keep", "C:\\", "KEEP.EXE", ""));

  {  // No display: no pointing device, so the mouse refusal.
    std::vector<std::string> env = env_;
    env[1] = "DISPLAY=";
    Process p({(kvy_ / "kvy20").string(), std::string(kMarker)}, kvy_, env);
    EXPECT_EQ(p.Wait(20s), 1) << p.Output();
    EXPECT_NE(p.Output().find("Mouse driver not installed, please load\n"
                              "your mouse driver before running KVY..."),
              std::string::npos)
        << p.Output();
  }
  {  // No driver file: the graphics library's error line.
    fs::rename(kvy_ / "EGAVGA.BGI", root_ / "EGAVGA.BGI");
    Process p({(kvy_ / "kvydos").string(), "KVY.BAT"}, kvy_, env_);
    EXPECT_EQ(p.Wait(20s), 1) << p.Output();
    EXPECT_NE(p.Output().find("BGI Error: Graphics not initialized (use InitGraph)"),
              std::string::npos)
        << p.Output();
    fs::rename(root_ / "EGAVGA.BGI", kvy_ / "EGAVGA.BGI");
  }
  {  // A read-only data file: the run-time error report, error 5.
    fs::permissions(kvy_ / "kvy20.dat", fs::perms::owner_read | fs::perms::group_read);
    Process p({(kvy_ / "kvy20").string(), std::string(kMarker)}, kvy_, env_);
    EXPECT_EQ(p.Wait(20s), 5) << p.Output();
    EXPECT_NE(p.Output().find("Runtime error 005 at "), std::string::npos) << p.Output();
  }
  EXPECT_TRUE(DataFile() == data) << "the data file changed";
  EXPECT_FALSE(fs::exists(kvy_ / "kvy20.cfg"));
  EXPECT_FALSE(fs::exists(kvy_ / "kvy20run.bat"));
}

}  // namespace
}  // namespace kvytest
