// Real-window tests: a private X server (Xvfb) on a free display, programs run
// against it with a deadline (xdotool to move and click, import to take
// screenshots), and the guard that skips such tests where the tools are
// missing, except under CI, where a missing tool is a failure.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kvytest {

struct RunResult {
  bool started = false;
  bool timed_out = false;
  int exit_code = -1;  // -1 when it did not end normally
  std::string out;     // standard output
  std::string err;     // standard error
  bool Ok() const { return started && !timed_out && exit_code == 0; }
};

// Runs `argv` (looked up on PATH) with `env` added to this process's
// environment ("NAME=value", replacing a variable of the same name), standard
// input empty; killed when it outlives `timeout`.
RunResult RunCommand(const std::vector<std::string>& argv, const std::vector<std::string>& env = {},
                     std::chrono::milliseconds timeout = std::chrono::seconds(10));

bool OnPath(std::string_view program);

// This process's environment with `extra` ("NAME=value") put in place of
// variables of the same name; "NAME=" alone removes NAME.
std::vector<std::string> MergedEnvironment(const std::vector<std::string>& extra);

// An RGB picture; pixels are 0xRRGGBB, row by row.
struct Image {
  int width = 0;
  int height = 0;
  std::vector<std::uint32_t> pixels;
  std::uint32_t At(int x, int y) const { return pixels[static_cast<std::size_t>(y) * width + x]; }
};

class Xvfb {
 public:
  // The tools real-window tests use that are not installed, space-separated;
  // empty when all are there.
  static std::string MissingTools();

  // Starts a server with one screen of width x height at 24 bits. It keeps
  // its state when clients leave (-noreset), so the pointer stays where a
  // test put it.
  explicit Xvfb(int width = 1280, int height = 1024);
  ~Xvfb();
  Xvfb(const Xvfb&) = delete;
  Xvfb& operator=(const Xvfb&) = delete;

  bool Running() const { return !display_.empty(); }
  const std::string& Display() const { return display_; }  // ":N"

  // Points DISPLAY of this process at the server (for a device opened inside
  // the test) until the server object goes.
  void ExportDisplay();

  RunResult Run(std::vector<std::string> argv,
                std::chrono::milliseconds timeout = std::chrono::seconds(10)) const;
  RunResult Xdotool(std::vector<std::string> args) const;

  // The id of a window whose title is exactly `title`, if one is mapped now.
  std::optional<std::string> FindWindow(std::string_view title) const;
  // A screenshot of a window ("root" for the whole screen).
  std::optional<Image> Screenshot(const std::string& window = "root") const;

 private:
  int pid_ = -1;
  std::string display_;
  bool exported_ = false;
  std::optional<std::string> old_display_;
};

// Parses a binary PPM (P6, maxval 255); nothing when malformed.
std::optional<Image> ParsePpm(std::string_view data);

}  // namespace kvytest

// Skips the current test when the real-window tools are missing; fails
// instead when the environment variable CI is set.
#define KVY_REQUIRE_XVFB()                                                                 \
  do {                                                                                     \
    const std::string kvy_missing = ::kvytest::Xvfb::MissingTools();                       \
    if (!kvy_missing.empty()) {                                                            \
      if (std::getenv("CI") != nullptr) FAIL() << "CI needs these tools: " << kvy_missing; \
      GTEST_SKIP() << "not installed: " << kvy_missing;                                    \
    }                                                                                      \
  } while (false)
