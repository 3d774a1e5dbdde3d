// Fuzz target: the display settings in EGAVGA.BGI. The input is the file's
// text. ParseDriverFile must agree with a reference reading written here from
// the documented rules (first line the driver's identification, then
// "mode=window|fullscreen", "scale=N|auto|fill" and "screensaver=on|off"
// lines, the last of each kind winning, anything else ignored), and
// InitGraph, reading the same bytes from the current folder, must open the
// screen with exactly those settings, or not at all when the file is not ours.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_support.h"
#include "platform/graph.h"

namespace {

using kvyfuzz::Check;

kvyfuzz::Sandbox& Box() {
  static kvyfuzz::Sandbox box;
  return box;
}

bool IsEdgeBlank(char c, bool trailing) {
  return c == ' ' || c == '\t' || (trailing && c == '\r');
}

std::vector<std::string> Lines(std::string_view text) {
  std::vector<std::string> lines;
  std::string line;
  for (char c : text) {
    if (c == '\n') {
      lines.push_back(line);
      line.clear();
    } else {
      line += c;
    }
  }
  if (!line.empty() || lines.empty()) lines.push_back(line);
  for (std::string& l : lines) {
    std::size_t b = 0;
    while (b < l.size() && IsEdgeBlank(l[b], false)) ++b;
    std::size_t e = l.size();
    while (e > b && IsEdgeBlank(l[e - 1], true)) --e;
    l = l.substr(b, e - b);
  }
  return lines;
}

std::optional<pc::DisplaySettings> Reference(std::string_view text) {
  const std::vector<std::string> lines = Lines(text);
  if (lines.empty() || lines[0] != pc::kDriverFileId) return std::nullopt;
  pc::DisplaySettings s;
  for (std::size_t i = 1; i < lines.size(); ++i) {
    const std::string& l = lines[i];
    if (l == "mode=window") s.fullscreen = false;
    if (l == "mode=fullscreen") s.fullscreen = true;
    if (l == "scale=auto" || l == "scale=fill") {
      s.scale = 0;
      s.fill = l == "scale=fill";
    }
    if (l == "screensaver=on" || l == "screensaver=off") s.screensaver = l == "screensaver=on";
    for (int n = 1; n <= 16; ++n) {
      if (l == "scale=" + std::to_string(n) || (n < 10 && l == "scale=0" + std::to_string(n))) {
        s.scale = n;
        s.fill = false;
      }
    }
  }
  return s;
}

std::string Describe(const std::optional<pc::DisplaySettings>& s) {
  if (!s) return "not ours";
  return std::string(s->fullscreen ? "fullscreen" : "window") + " scale " +
         (s->fill ? std::string("fill") : std::to_string(s->scale)) +
         (s->screensaver ? "" : " screensaver off");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > 8192) return 0;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const auto got = pc::ParseDriverFile(text);
  const auto want = Reference(text);
  const bool same = got.has_value() == want.has_value() &&
                    (!got || (got->fullscreen == want->fullscreen && got->scale == want->scale &&
                              got->fill == want->fill && got->screensaver == want->screensaver));
  if (!same)
    kvyfuzz::Violation("driver file settings disagree with the reference",
                       Describe(got) + " vs " + Describe(want));
  if (got) Check(got->scale >= 0 && got->scale <= 16, "scale out of range");

  kvyfuzz::Sandbox& box = Box();
  kvyfuzz::WriteHostFile(box.drive() / "EGAVGA.BGI", text);
  static kvyfuzz::NullDevice device;
  device = kvyfuzz::NullDevice{};
  pc::UseDevice(&device);
  kvyfuzz::FreshMachine(box.drive());
  int driver = pc::kVgaDriver, mode = pc::kVgaHiMode;
  pc::InitGraph(driver, mode, "");
  if (got) {
    Check(driver == pc::kVgaDriver && pc::GraphicsOn() && device.opens == 1,
          "our driver file did not start graphics");
    Check(device.opened.fullscreen == got->fullscreen && device.opened.scale == got->scale &&
              device.opened.fill == got->fill && device.opened.screensaver == got->screensaver,
          "the screen opened with other settings than the file's");
  } else {
    Check(driver == -1 && !pc::GraphicsOn() && device.opens == 0,
          "a foreign driver file started graphics");
  }
  pc::CloseGraph();
  return 0;
}
