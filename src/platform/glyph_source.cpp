/*
 * Compiles glyph text to a stroke font in one pass, stopping at the first fault. A line sets the
 * font's measures, starts a glyph or adds one stroke to the glyph started last. All points go into
 * one shared array in which a glyph is a first index and a count; the missing-glyph box is
 * collected apart and appended after the last line. The finished font is then encoded and parsed
 * back before it is returned.
 */
#include "platform/glyph_source.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <sstream>
#include <utility>
#include <vector>

#include "platform/ascii.h"

namespace pc {
namespace {

CompiledGlyphs Fault(int line, std::string message) {
  return {std::nullopt, {}, {line, std::move(message)}};
}

// A decimal number of at most four digits, no sign.
bool ParseInt(const std::string& text, int& value) {
  // Four digits keep the value at 9999 or less, so the sum below cannot overflow. On failure
  // `value` may hold a partial number ("12a" leaves 12), so callers use it only after true.
  if (text.empty() || text.size() > 4) return false;
  value = 0;
  for (char c : text) {
    if (!IsAsciiDigit(c)) return false;
    value = value * 10 + (c - '0');
  }
  return true;
}

// The next line of `text` from `at`, without its LF and a CR before it; false
// when no line is left. A last line without LF counts, an LF at the very end
// starts no further line.
bool NextLine(std::string_view text, std::size_t& at, std::string& line) {
  if (at >= text.size()) return false;
  std::size_t end = text.find('\n', at);
  if (end == std::string_view::npos) end = text.size();
  line.assign(text.substr(at, end - at));
  // After a last line without LF this is one past the size, which the >= test above allows for.
  at = end + 1;
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return true;
}

}  // namespace

CompiledGlyphs CompileGlyphSource(std::string_view text) {
  StrokeFont font;
  // Kept apart from the point count because a glyph may have an advance and no strokes, as a space
  // does; it must not be given the box.
  std::array<bool, 256> defined{};
  std::optional<std::vector<StrokePoint>> missing;
  int missing_advance = 0;
  bool have_header = false;
  // The glyph whose strokes are being read: a byte value, 256 for the
  // missing-glyph box, -1 before the first.
  int current = -1;
  std::string line;
  std::size_t at = 0;
  int line_no = 0;
  while (NextLine(text, at, line)) {
    ++line_no;
    const std::size_t first = line.find_first_not_of(" \t");
    // Only a leading # makes a comment, so "char # 10" still defines that glyph.
    if (first == std::string::npos || line[first] == '#') continue;
    std::istringstream words(line);
    std::string word;
    words >> word;
    if (word == "font") {
      std::string k1, k2, k3;
      int size = 0, height = 0, descent = 0;
      std::string v1, v2, v3;
      words >> k1 >> v1 >> k2 >> v2 >> k3 >> v3;
      // A word absent from the line stays empty, which ParseInt refuses. It takes no sign either,
      // so descent needs only an upper limit.
      if (k1 != "size" || k2 != "height" || k3 != "descent" || !ParseInt(v1, size) ||
          !ParseInt(v2, height) || !ParseInt(v3, descent) || size < 1 || size > 16 || height < 1 ||
          height > 31 || descent > 31) {
        return Fault(line_no, "expected: font size N height N descent N");
      }
      font.design_size = static_cast<std::uint8_t>(size);
      font.cap_height = static_cast<std::uint8_t>(height);
      font.descent = static_cast<std::uint8_t>(descent);
      have_header = true;
      continue;
    }
    if (word == "char" || word == "code" || word == "missing") {
      if (!have_header) return Fault(line_no, "the font line comes first");
      int code = 256;
      if (word == "char") {
        std::string ch;
        // Reading by words skips blanks, so the space glyph has to be written as code 32. A
        // character of several bytes fails the size test.
        words >> ch;
        if (ch.size() != 1) return Fault(line_no, "char takes one character");
        code = static_cast<unsigned char>(ch[0]);
      } else if (word == "code") {
        std::string num;
        words >> num;
        if (!ParseInt(num, code) || code > 255) return Fault(line_no, "code takes 0-255");
      }
      std::string advance_text;
      words >> advance_text;
      int advance = 0;
      if (!ParseInt(advance_text, advance) || advance > kStrokeMaxX) {
        return Fault(line_no, "expected an advance width 0-63");
      }
      if (code < 256) {
        if (defined[code]) return Fault(line_no, "glyph defined twice");
        defined[code] = true;
        // The glyph's points start at the current end of the array and stay together, since a
        // glyph cannot be reopened later. 256 glyphs of at most 255 points make 65280, so the
        // index fits 16 bits.
        font.glyphs[code].first = static_cast<std::uint16_t>(font.points.size());
        font.glyphs[code].advance = static_cast<std::uint8_t>(advance);
      } else {
        if (missing) return Fault(line_no, "missing glyph defined twice");
        // An engaged but empty list records that the box was started, so a second "missing" line
        // is caught even before any stroke.
        missing.emplace();
        missing_advance = advance;
      }
      current = code;
      continue;
    }
    // A stroke: points "x,y" separated by blanks.
    if (current < 0) return Fault(line_no, "stroke before any glyph");
    // With height 7 and descent 2, y may run from 0 to 8.
    const int rows = font.cap_height + font.descent;
    // The first point of each line lifts the pen and the rest draw from the point before, so a
    // line with a single point is a dot.
    bool move = true;
    std::istringstream points(line);
    std::string point;
    while (points >> point) {
      const std::size_t comma = point.find(',');
      int x = 0, y = 0;
      // The split is at the first comma, so "3,4,5" fails because "4,5" is not a number.
      if (comma == std::string::npos || !ParseInt(point.substr(0, comma), x) ||
          !ParseInt(point.substr(comma + 1), y)) {
        return Fault(line_no, "expected points x,y: '" + point + "'");
      }
      if (x > kStrokeMaxX || y >= rows) {
        return Fault(line_no, "point outside the glyph box: '" + point + "'");
      }
      const StrokePoint p{static_cast<std::uint8_t>(x), static_cast<std::uint8_t>(y), move};
      move = false;
      if (current == 256) {
        // The box's size is narrowed to 8 bits when it is shared out below, hence the same limit
        // of 255 as for other glyphs.
        if (missing->size() == 255) return Fault(line_no, "too many points in one glyph");
        missing->push_back(p);
      } else {
        StrokeGlyph& glyph = font.glyphs[current];
        if (glyph.count == 255) return Fault(line_no, "too many points in one glyph");
        font.points.push_back(p);
        ++glyph.count;
      }
    }
  }
  if (!have_header) return Fault(line_no, "no font line");
  if (!defined['M']) return Fault(line_no, "the font needs an M: its height is the text height");
  {
    // The text height is the height of M, so M must fill the cap height.
    const StrokeGlyph& m = font.glyphs['M'];
    // An M without points keeps these start values and so fails the test below.
    int top = 255, bottom = -1;
    for (int k = m.first; k < m.first + m.count; ++k) {
      top = std::min<int>(top, font.points[k].y);
      bottom = std::max<int>(bottom, font.points[k].y);
    }
    // For height 7 the points of M must touch rows 0 and 6 and go no lower.
    if (top != 0 || bottom != font.cap_height - 1) {
      return Fault(line_no, "M must reach from row 0 to the baseline, row height-1");
    }
  }

  // Every byte without a glyph of its own shares the missing-glyph box.
  if (missing && !missing->empty()) {
    // Taken before the insert, so it is the index of the box's first point. The points are stored
    // once, and the undefined bytes all refer to that same range.
    const auto first = static_cast<std::uint16_t>(font.points.size());
    font.points.insert(font.points.end(), missing->begin(), missing->end());
    for (int c = 0; c < 256; ++c) {
      if (defined[c]) continue;
      font.glyphs[c] = {first, static_cast<std::uint8_t>(missing->size()),
                        static_cast<std::uint8_t>(missing_advance)};
    }
  }
  if (font.points.size() > 0xFFFF) return Fault(line_no, "too many points");
  std::vector<std::uint8_t> file = EncodeStrokeFont(font);
  // The small font is loaded through this same parser, so a file it would refuse is reported here
  // instead of at run time.
  if (!ParseStrokeFont(file)) return Fault(line_no, "the compiled font does not read back");
  return {std::move(font), std::move(file), {}};
}

}  // namespace pc
