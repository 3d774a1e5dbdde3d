// Time per call of the graphics library's heavy operations on the headless
// device: a full-screen Bar, a screen of text (30 lines of 60 characters) in
// the small stroked font and in the built-in font, long and far-clipped
// lines. Run from anywhere: it works in a temporary folder holding the
// driver file and the LITT.CHR that sits beside this executable.
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/graph.h"
#include "platform/machine.h"
#include "quiet_device.h"

namespace {

using kvybench::QuietDevice;

// Prepares one simulated machine, then times small drawing functions that share it through the
// graphics library's global state. SetUpMachine has to succeed first, because it turns graphics on
// and fills text_lines. ScreenOfText draws in whatever text style was set last, so its caller
// picks the font beforehand. The same functions run under Google Benchmark when its header is
// found, otherwise under the plain Time loop.
QuietDevice device;
std::vector<std::string> text_lines;

bool SetUpMachine() {
  const auto exe = std::filesystem::read_symlink("/proc/self/exe");
  const auto font = exe.parent_path() / "LITT.CHR";
  // mkdtemp overwrites the six X's in place, so afterwards this string holds the real folder name.
  std::string pattern = (std::filesystem::temp_directory_path() / "kvybench.XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) return false;
  const std::filesystem::path dir = pattern;
  std::error_code ec;
  std::filesystem::copy_file(font, dir / "LITT.CHR", ec);
  if (ec) {
    std::fprintf(stderr, "no LITT.CHR beside %s\n", exe.c_str());
    return false;
  }
  std::ofstream(dir / "EGAVGA.BGI") << pc::kDriverFileId << "\n";
  std::filesystem::current_path(dir);
  pc::UseDevice(&device);
  int driver = pc::kVgaDriver, mode = pc::kVgaHiMode;
  pc::InitGraph(driver, mode, "");
  // atexit takes a plain function pointer, so the lambda cannot capture dir and deletes the
  // current folder instead. Nothing may change the working directory after this point, or another
  // folder would be removed.
  std::atexit([] {
    std::error_code ignored;
    std::filesystem::remove_all(std::filesystem::current_path(), ignored);
  });
  pc::SetTextStyle(pc::kSmallFont, pc::kHorizontalDir, 4);
  // A height of 8 is taken to mean that the built-in font is still in use.
  if (pc::TextHeight("M") == 8) {
    std::fprintf(stderr, "LITT.CHR did not load\n");
    return false;
  }
  // Exactly 60 characters, so substr keeps them all; a shorter sample would falsify the 30 * 60
  // character count reported below.
  const std::string sample = "The quick brown fox jumps over the lazy dog. 0123456789 [ok]";
  for (int i = 0; i < 30; ++i) text_lines.push_back(sample.substr(0, 60));
  return pc::GraphicsOn();
}

void FullScreenBar() {
  static int colour = 0;
  // Cycles through colours 0 to 15, then 0 again, so consecutive bars differ in colour.
  pc::SetFillStyle(pc::kSolidFill, colour++ & 15);
  pc::Bar(0, 0, 639, 479);
}

void ScreenOfText() {
  pc::SetColor(15);
  // Rows are 15 pixels apart; the last starts at 4 + 15 * 29 = 439, still on the 480-line screen.
  for (int i = 0; i < 30; ++i)
    pc::OutTextXY(4, static_cast<std::int16_t>(4 + 15 * i), text_lines[i]);
}

void LongLines() {
  pc::SetColor(14);
  pc::Line(0, 0, 639, 479);
  pc::Line(639, 0, 0, 479);
}

void FarClippedLines() {
  pc::SetColor(13);
  // Spans 65535 in each direction, more than 16 bits can hold signed, and crosses the screen from
  // (0,0) to (479,479).
  pc::Line(-32768, -32768, 32767, 32767);
  // Reaches x = 0 at y of about -0.3, then runs above the screen, so almost everything is clipped.
  pc::Line(-32768, 20000, 32767, -20000);
}

}  // namespace

#if __has_include(<benchmark/benchmark.h>)
#include <benchmark/benchmark.h>

static void BM_FullScreenBar(benchmark::State& state) {
  for (auto _ : state) FullScreenBar();
}
BENCHMARK(BM_FullScreenBar);

static void BM_ScreenOfTextSmallFont(benchmark::State& state) {
  // Set outside the timed loop, so choosing the font is not counted, and set here so the case also
  // works when run alone.
  pc::SetTextStyle(pc::kSmallFont, pc::kHorizontalDir, 4);
  for (auto _ : state) ScreenOfText();
  state.SetItemsProcessed(state.iterations() * 30 * 60);  // characters
}
BENCHMARK(BM_ScreenOfTextSmallFont);

static void BM_ScreenOfTextBuiltInFont(benchmark::State& state) {
  pc::SetTextStyle(pc::kDefaultFont, pc::kHorizontalDir, 1);
  for (auto _ : state) ScreenOfText();
  state.SetItemsProcessed(state.iterations() * 30 * 60);
}
BENCHMARK(BM_ScreenOfTextBuiltInFont);

static void BM_TwoDiagonals(benchmark::State& state) {
  for (auto _ : state) LongLines();
}
BENCHMARK(BM_TwoDiagonals);

static void BM_TwoFarClippedLines(benchmark::State& state) {
  for (auto _ : state) FarClippedLines();
}
BENCHMARK(BM_TwoFarClippedLines);

static void BM_SetTextStyleLoadsTheFont(benchmark::State& state) {
  for (auto _ : state) pc::SetTextStyle(pc::kSmallFont, pc::kHorizontalDir, 4);
}
BENCHMARK(BM_SetTextStyleLoadsTheFont);

int main(int argc, char** argv) {
  if (!SetUpMachine()) return 1;
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}

#else
// Without Google Benchmark: a plain timing loop for each case.
template <typename F>
void Time(const char* name, F f, int rounds) {
  const auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < rounds; ++i) f();
  // The total is averaged over the rounds: 500 rounds taking 50,000 us print as 100.00.
  const std::chrono::duration<double, std::micro> us = std::chrono::steady_clock::now() - start;
  std::printf("%-28s %10.2f us per call\n", name, us.count() / rounds);
}

int main() {
  if (!SetUpMachine()) return 1;
  Time("FullScreenBar", FullScreenBar, 2000);
  // Stays ahead of Time to keep the font change out of the measurement.
  pc::SetTextStyle(pc::kSmallFont, pc::kHorizontalDir, 4);
  Time("ScreenOfTextSmallFont", ScreenOfText, 500);
  pc::SetTextStyle(pc::kDefaultFont, pc::kHorizontalDir, 1);
  Time("ScreenOfTextBuiltInFont", ScreenOfText, 500);
  Time("TwoDiagonals", LongLines, 5000);
  Time("TwoFarClippedLines", FarClippedLines, 5000);
  Time(
      "SetTextStyleLoadsTheFont", [] { pc::SetTextStyle(pc::kSmallFont, pc::kHorizontalDir, 4); },
      2000);
  return 0;
}
#endif
