// The readable source of a stroked font (fonts/litt.glyphs) compiled into the
// StrokeFont that stroke_font.h encodes as LITT.CHR. The compiler is a pure
// function over the text: it gives the font, or the first fault with the
// number of the line it was found on; tools/mkchr only reads and writes the
// files around it.
//
// The syntax, line by line (blank lines and lines starting with # are
// skipped, a CR before the line end is dropped):
//   font size S height H descent D   first: design size 1-16, cap height
//                                    1-31, descent 0-31
//   char C ADVANCE                   starts the glyph of the one character C
//   code N ADVANCE                   starts the glyph of byte value N, 0-255
//   missing ADVANCE                  starts the glyph every byte without one
//                                    of its own shares
//   x,y x,y ...                      one stroke of the current glyph
// ADVANCE is 0-63; x is 0-63 and y below H + D. The font must have an M that
// reaches from row 0 to the baseline, row H-1: its height is the text height.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/stroke_font.h"

namespace pc {

struct GlyphSourceError {
  int line = 0;  // 1-based; faults of the whole source name its last line
  std::string message;
};

struct CompiledGlyphs {
  std::optional<StrokeFont> font;  // set when the source has no fault
  std::vector<std::uint8_t> file;  // with `font`: the font file it encodes to
  GlyphSourceError error;          // the first fault, when font is not set
};

// Compiles the glyph source `text`. A font it gives back comes with its
// encoded file, which ParseStrokeFont accepts.
CompiledGlyphs CompileGlyphSource(std::string_view text);

}  // namespace pc
