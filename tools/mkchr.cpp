// Compiles the small font's glyph source into LITT.CHR.
//
//   mkchr fonts/litt.glyphs LITT.CHR
//
// The glyph source is a text file; see the head of fonts/litt.glyphs for its
// syntax. Any fault is reported with its line number and gives exit code 1;
// the file written is read back with the library's own parser before it is
// accepted.
#include <algorithm>
#include <array>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "platform/stroke_font.h"

namespace {

struct Source {
  pc::StrokeFont font;
  std::array<bool, 256> defined{};
  std::optional<std::vector<pc::StrokePoint>> missing;
  int missing_advance = 0;
};

[[noreturn]] void Fail(const std::string& file, int line, const std::string& message) {
  std::cerr << file << ":" << line << ": " << message << "\n";
  std::exit(1);
}

bool ParseInt(const std::string& text, int& value) {
  if (text.empty() || text.size() > 4) return false;
  value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + (c - '0');
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "usage: mkchr GLYPHS OUT\n";
    return 2;
  }
  const std::string name = argv[1];
  std::ifstream in(name);
  if (!in) Fail(name, 0, "cannot read the glyph source");

  Source src;
  bool have_header = false;
  // The glyph whose strokes are being read: a byte value, 256 for the
  // missing-glyph box, -1 before the first.
  int current = -1;
  std::vector<pc::StrokePoint> missing_points;
  std::string line;
  int line_no = 0;
  while (std::getline(in, line)) {
    ++line_no;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    const std::size_t first = line.find_first_not_of(" \t");
    if (first == std::string::npos || line[first] == '#') continue;
    std::istringstream words(line);
    std::string word;
    words >> word;
    if (word == "font") {
      std::string k1, k2, k3;
      int size = 0, height = 0, descent = 0;
      std::string v1, v2, v3;
      words >> k1 >> v1 >> k2 >> v2 >> k3 >> v3;
      if (k1 != "size" || k2 != "height" || k3 != "descent" || !ParseInt(v1, size) ||
          !ParseInt(v2, height) || !ParseInt(v3, descent) || size < 1 || size > 16 || height < 1 ||
          height > 31 || descent > 31) {
        Fail(name, line_no, "expected: font size N height N descent N");
      }
      src.font.design_size = static_cast<std::uint8_t>(size);
      src.font.cap_height = static_cast<std::uint8_t>(height);
      src.font.descent = static_cast<std::uint8_t>(descent);
      have_header = true;
      continue;
    }
    if (word == "char" || word == "code" || word == "missing") {
      if (!have_header) Fail(name, line_no, "the font line comes first");
      int code = 256;
      std::string advance_text;
      if (word == "char") {
        std::string ch;
        words >> ch;
        if (ch.size() != 1) Fail(name, line_no, "char takes one character");
        code = static_cast<unsigned char>(ch[0]);
      } else if (word == "code") {
        std::string num;
        words >> num;
        if (!ParseInt(num, code) || code > 255) Fail(name, line_no, "code takes 0-255");
      }
      words >> advance_text;
      int advance = 0;
      if (!ParseInt(advance_text, advance) || advance > pc::kStrokeMaxX) {
        Fail(name, line_no, "expected an advance width 0-63");
      }
      if (code < 256) {
        if (src.defined[code]) Fail(name, line_no, "glyph defined twice");
        src.defined[code] = true;
        src.font.glyphs[code].first = static_cast<std::uint16_t>(src.font.points.size());
        src.font.glyphs[code].advance = static_cast<std::uint8_t>(advance);
      } else {
        if (src.missing) Fail(name, line_no, "missing glyph defined twice");
        src.missing.emplace();
        src.missing_advance = advance;
      }
      current = code;
      continue;
    }
    // A stroke: points "x,y" separated by blanks.
    if (current < 0) Fail(name, line_no, "stroke before any glyph");
    const int rows = src.font.cap_height + src.font.descent;
    bool move = true;
    std::istringstream points(line);
    std::string point;
    while (points >> point) {
      const std::size_t comma = point.find(',');
      int x = 0, y = 0;
      if (comma == std::string::npos || !ParseInt(point.substr(0, comma), x) ||
          !ParseInt(point.substr(comma + 1), y)) {
        Fail(name, line_no, "expected points x,y: '" + point + "'");
      }
      if (x > pc::kStrokeMaxX || y >= rows) {
        Fail(name, line_no, "point outside the glyph box: '" + point + "'");
      }
      const pc::StrokePoint p{static_cast<std::uint8_t>(x), static_cast<std::uint8_t>(y), move};
      move = false;
      if (current == 256) {
        src.missing->push_back(p);
      } else {
        src.font.points.push_back(p);
        auto& glyph = src.font.glyphs[current];
        if (glyph.count == 255) Fail(name, line_no, "too many points in one glyph");
        ++glyph.count;
      }
    }
  }
  if (!have_header) Fail(name, line_no, "no font line");
  if (!src.defined['M']) Fail(name, line_no, "the font needs an M: its height is the text height");
  {
    // The text height is the height of M, so M must fill the cap height.
    const auto& m = src.font.glyphs['M'];
    int top = 255, bottom = -1;
    for (int k = m.first; k < m.first + m.count; ++k) {
      top = std::min<int>(top, src.font.points[k].y);
      bottom = std::max<int>(bottom, src.font.points[k].y);
    }
    if (top != 0 || bottom != src.font.cap_height - 1) {
      Fail(name, line_no, "M must reach from row 0 to the baseline, row height-1");
    }
  }

  // Every byte without a glyph of its own shares the missing-glyph box.
  if (src.missing && !src.missing->empty()) {
    const auto first = static_cast<std::uint16_t>(src.font.points.size());
    src.font.points.insert(src.font.points.end(), src.missing->begin(), src.missing->end());
    for (int c = 0; c < 256; ++c) {
      if (src.defined[c]) continue;
      src.font.glyphs[c] = {first, static_cast<std::uint8_t>(src.missing->size()),
                            static_cast<std::uint8_t>(src.missing_advance)};
    }
  }
  if (src.font.points.size() > 0xFFFF) Fail(name, line_no, "too many points");

  const std::vector<std::uint8_t> bytes = pc::EncodeStrokeFont(src.font);
  if (!pc::ParseStrokeFont(bytes)) Fail(name, line_no, "the compiled font does not read back");
  std::ofstream out(argv[2], std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
  out.close();
  if (!out) {
    std::cerr << "cannot write " << argv[2] << "\n";
    return 1;
  }
  return 0;
}
