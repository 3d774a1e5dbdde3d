/*
 * Converts a stroke font between its packed byte form and a StrokeFont. Parsing checks the header
 * and exact length first, then the points, then the glyph table, because each glyph is checked
 * against the decoded points. Any failed check yields nullopt, never a partly filled font.
 * Encoding writes the same layout in order but checks nothing.
 */
#include "platform/stroke_font.h"

#include <cstring>

namespace pc {
namespace {

constexpr std::uint8_t kMagic[4] = {'K', 'V', 'Y', 'S'};
constexpr std::uint8_t kVersion = 1;
constexpr std::uint8_t kMoveBit = 0x80;

// Low byte first: 0x34 0x12 reads as 0x1234. The caller must ensure that at + 1 is in range.
std::uint16_t Get16(std::span<const std::uint8_t> b, std::size_t at) {
  return static_cast<std::uint16_t>(b[at] | (b[at + 1] << 8));
}

void Put16(std::vector<std::uint8_t>& out, std::size_t value) {
  out.push_back(static_cast<std::uint8_t>(value & 0xFF));
  out.push_back(static_cast<std::uint8_t>((value >> 8) & 0xFF));
}

}  // namespace

std::optional<StrokeFont> ParseStrokeFont(std::span<const std::uint8_t> bytes) {
  if (bytes.size() < kStrokeHeaderSize + kStrokeTableSize) return std::nullopt;
  if (std::memcmp(bytes.data(), kMagic, sizeof kMagic) != 0) return std::nullopt;
  if (bytes[4] != kVersion) return std::nullopt;
  StrokeFont font;
  font.design_size = bytes[5];
  font.cap_height = bytes[6];
  font.descent = bytes[7];
  if (font.design_size < 1 || font.design_size > 16) return std::nullopt;
  if (font.cap_height < 1 || font.cap_height > 31 || font.descent > 31) return std::nullopt;
  const std::size_t point_count = Get16(bytes, 8);
  // An exact match keeps the point reads below in bounds and rejects trailing bytes; 3 points need
  // 6 bytes after the table.
  if (bytes.size() != kStrokeHeaderSize + kStrokeTableSize + 2 * point_count) return std::nullopt;

  const std::size_t rows = font.cap_height + font.descent;
  const std::size_t points_at = kStrokeHeaderSize + kStrokeTableSize;
  font.points.reserve(point_count);
  for (std::size_t i = 0; i < point_count; ++i) {
    const std::uint8_t xb = bytes[points_at + 2 * i];
    const std::uint8_t y = bytes[points_at + 2 * i + 1];
    // Bit 0x40 must be clear; 0x85 decodes as a move to x 5. With cap height 7 and descent 2, y
    // runs from 0 to 8.
    if ((xb & 0x40) != 0 || y >= rows) return std::nullopt;
    font.points.push_back(
        StrokePoint{static_cast<std::uint8_t>(xb & 0x3F), y, (xb & kMoveBit) != 0});
  }
  for (std::size_t c = 0; c < 256; ++c) {
    const std::size_t at = kStrokeHeaderSize + 4 * c;
    StrokeGlyph& g = font.glyphs[c];
    g.first = Get16(bytes, at);
    g.count = bytes[at + 2];
    g.advance = bytes[at + 3];
    if (g.advance > kStrokeMaxX) return std::nullopt;
    if (std::size_t{g.first} + g.count > point_count) return std::nullopt;
    // The count test comes first because an empty glyph may have first equal to point_count, which
    // is no valid index.
    if (g.count > 0 && !font.points[g.first].move) return std::nullopt;
  }
  return font;
}

std::vector<std::uint8_t> EncodeStrokeFont(const StrokeFont& font) {
  std::vector<std::uint8_t> out(kMagic, kMagic + sizeof kMagic);
  out.push_back(kVersion);
  out.push_back(font.design_size);
  out.push_back(font.cap_height);
  out.push_back(font.descent);
  Put16(out, font.points.size());
  for (const StrokeGlyph& g : font.glyphs) {
    Put16(out, g.first);
    out.push_back(g.count);
    out.push_back(g.advance);
  }
  for (const StrokePoint& p : font.points) {
    out.push_back(static_cast<std::uint8_t>((p.x & 0x3F) | (p.move ? kMoveBit : 0)));
    out.push_back(p.y);
  }
  return out;
}

}  // namespace pc
