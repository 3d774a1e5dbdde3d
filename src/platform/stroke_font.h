// The small stroked font: glyphs drawn as polylines on a pixel grid, held in
// the file LITT.CHR. The glyph source fonts/litt.glyphs is compiled into that
// file at build time by tools/mkchr; the graphics library reads it back with
// ParseStrokeFont, which checks every field before anything is drawn.
//
// LITT.CHR, all numbers little-endian:
//
//   offset  size       field
//   0       4          magic "KVYS"
//   4       1          format version, 1
//   5       1          design size: the text size at which one grid unit is
//                      one pixel (1-16)
//   6       1          cap height: the height of the capital M in grid units,
//                      rows 0 .. cap-1 above and on the baseline (1-31)
//   7       1          descent: rows below the baseline (0-31)
//   8       2          P, the number of points in the point table
//   10      256 * 4    glyph table, one entry per byte value 0-255:
//                        2  index of the glyph's first point
//                        1  number of points (0: nothing drawn)
//                        1  advance width in grid units (0-63)
//   1034    P * 2      point table, one point per two bytes:
//                        x (bits 0-5) with bit 7 set when the pen is lifted
//                        and moved there (a stroke starts), bit 6 clear
//                        y, 0 at the top of the cap height, growing
//                        downwards, below cap + descent
//
// The file is exactly 1034 + 2 * P bytes long. A glyph's points are its
// strokes one after the other: a point with the move bit starts a new
// stroke, every other point draws a line from the previous one. A stroke of
// one point is a dot. The first point of a glyph always has the move bit.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace pc {

struct StrokePoint {
  std::uint8_t x = 0;
  std::uint8_t y = 0;
  bool move = false;  // lift the pen and start a stroke here
};

struct StrokeGlyph {
  std::uint16_t first = 0;  // index into StrokeFont::points
  std::uint8_t count = 0;
  std::uint8_t advance = 0;
};

struct StrokeFont {
  std::uint8_t design_size = 4;
  std::uint8_t cap_height = 7;
  std::uint8_t descent = 2;
  std::array<StrokeGlyph, 256> glyphs{};
  std::vector<StrokePoint> points;
};

inline constexpr std::size_t kStrokeHeaderSize = 10;
inline constexpr std::size_t kStrokeTableSize = 256 * 4;
inline constexpr int kStrokeMaxX = 63;

// The font in `bytes`, or nothing when any field is out of its range, the
// length does not match or a glyph's points reach outside the table.
std::optional<StrokeFont> ParseStrokeFont(std::span<const std::uint8_t> bytes);
// The file image of `font`; `font` must be valid (ParseStrokeFont gives it
// back unchanged).
std::vector<std::uint8_t> EncodeStrokeFont(const StrokeFont& font);

}  // namespace pc
