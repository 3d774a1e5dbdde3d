// Fuzz target: the small font file LITT.CHR. The input is the whole file. A
// font the parser accepts has every metric in its stated range, encodes back
// to exactly the input, and draws only inside the box its metrics promise;
// a file it refuses leaves the built-in font at size 1. The text is drawn
// through the graphics library, loaded from the file as the launcher loads
// it, so the address sanitizer sees every read of the font.
#include <algorithm>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "platform/graph.h"
#include "platform/stroke_font.h"

namespace {

using kvyfuzz::Check;

kvyfuzz::Sandbox& Box() {
  static kvyfuzz::Sandbox box;
  return box;
}

std::int64_t Scaled(const pc::StrokeFont& f, std::int64_t units, int size) {
  // Rounded to the nearest pixel, as the metrics are stated.
  const std::int64_t num = units * size * 2 + f.design_size;
  const std::int64_t den = 2 * std::int64_t{f.design_size};
  std::int64_t q = num / den;
  if (num % den != 0 && num < 0) --q;
  return q;
}

void CheckMetrics(const pc::StrokeFont& f, std::span<const std::uint8_t> bytes) {
  Check(f.design_size >= 1 && f.design_size <= 16, "design size out of range");
  Check(f.cap_height >= 1 && f.cap_height <= 31, "cap height out of range");
  Check(f.descent <= 31, "descent out of range");
  const unsigned rows = unsigned{f.cap_height} + f.descent;
  for (const pc::StrokePoint& p : f.points) {
    Check(p.x <= pc::kStrokeMaxX && p.y < rows, "a point lies outside the glyph grid");
  }
  for (const pc::StrokeGlyph& g : f.glyphs) {
    Check(g.advance <= pc::kStrokeMaxX, "advance out of range");
    Check(std::size_t{g.first} + g.count <= f.points.size(),
          "a glyph reaches past the point table");
    Check(g.count == 0 || f.points[g.first].move, "a glyph does not start with a move");
  }
  const std::vector<std::uint8_t> encoded = pc::EncodeStrokeFont(f);
  Check(encoded.size() == bytes.size() && std::equal(encoded.begin(), encoded.end(), bytes.begin()),
        "an accepted font does not encode back to its file");
}

// Draws every character at one place where its whole box is on the screen,
// and checks that no pixel outside that box was lit.
void CheckDrawing(const pc::StrokeFont& f, int size) {
  pc::SetTextStyle(pc::kSmallFont, pc::kHorizontalDir, size);
  const std::int64_t right = Scaled(f, pc::kStrokeMaxX, size);
  const std::int64_t bottom = Scaled(f, f.cap_height + f.descent - 1, size);
  Check(pc::TextHeight("M") == std::max<std::int64_t>(1, Scaled(f, f.cap_height, size)),
        "text height is not the scaled cap height");
  constexpr int kX = 20, kY = 20;
  std::int64_t sum = 0;
  pc::Screen().pixels.fill(0);
  pc::SetColor(15);
  for (int c = 0; c < 256; ++c) {
    const char ch = static_cast<char>(c);
    const std::string_view one(&ch, 1);
    sum += pc::TextWidth(one);
    Check(pc::TextWidth(one) == Scaled(f, f.glyphs[c].advance, size),
          "character width is not its advance");
    pc::OutTextXY(kX, kY, one);
  }
  for (int y = 0; y < pc::kScreenHeight; ++y) {
    for (int x = 0; x < pc::kScreenWidth; ++x) {
      if (pc::Screen().At(x, y) == 0) continue;
      const bool inside = x >= kX && x <= kX + right && y >= kY && y <= kY + bottom;
      if (!inside) {
        kvyfuzz::Violation(
            "a glyph drew outside its box",
            "size " + std::to_string(size) + " at " + std::to_string(x) + "," + std::to_string(y));
      }
    }
  }
  std::string all(256, '\0');
  for (int c = 0; c < 256; ++c) all[static_cast<std::size_t>(c)] = static_cast<char>(c);
  Check(pc::TextWidth(all) == static_cast<std::uint16_t>(sum), "text width is not additive");
  // Text that runs off every edge.
  for (const auto& [x, y] : {std::pair{-30000, -30000}, std::pair{630, 470}, std::pair{-5, 475}}) {
    pc::OutTextXY(static_cast<std::int16_t>(x), static_cast<std::int16_t>(y), all);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > 70000) return 0;
  kvyfuzz::Sandbox& box = Box();
  const std::span<const std::uint8_t> bytes(data, size);
  kvyfuzz::WriteHostFile(box.drive() / "LITT.CHR",
                         std::string_view(reinterpret_cast<const char*>(data), size));
  kvyfuzz::WriteHostFile(box.drive() / "EGAVGA.BGI", "KVY-VGA-DRIVER 1\nmode=window\n");
  static kvyfuzz::NullDevice device;
  pc::UseDevice(&device);
  kvyfuzz::FreshMachine(box.drive());
  int driver = pc::kVgaDriver, mode = pc::kVgaHiMode;
  pc::InitGraph(driver, mode, "");
  Check(pc::GraphicsOn(), "graphics did not start");

  const std::optional<pc::StrokeFont> font = pc::ParseStrokeFont(bytes);
  if (font) {
    CheckMetrics(*font, bytes);
    // Only a few inputs draw at every size: the search is dominated by parsing.
    CheckDrawing(*font, 4);
    if (size % 7 == 0) CheckDrawing(*font, 10);
    if (size % 5 == 0) CheckDrawing(*font, 1);
  } else {
    pc::SetTextStyle(pc::kSmallFont, pc::kHorizontalDir, 4);
    Check(pc::TextHeight("M") == 8 && pc::TextWidth("AB") == 16,
          "a refused font file did not leave the built-in font at size 1");
  }
  pc::CloseGraph();
  return 0;
}
