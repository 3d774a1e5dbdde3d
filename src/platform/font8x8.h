// The built-in 8x8 bitmap font: the default text style after InitGraph and
// the fall-back when the stroked font cannot be had. Our own design: capitals
// seven rows high on a baseline in row 6, one row of descent, at most seven
// columns wide with the eighth always blank.
#pragma once

#include <array>
#include <cstdint>

namespace pc {

// Row 0 at the top; bit 7 of a row is the leftmost column. Printable ASCII
// has its glyph; 0 and the space are blank; every other byte is a small box.
const std::array<std::uint8_t, 8>& BitmapGlyph(unsigned char code);

}  // namespace pc
