// The graphics library over the machine's Framebuffer. All coordinates are
// widened to 64 bits before any arithmetic, and every primitive is clipped
// to the screen before it touches a pixel: bars by intersecting rectangles,
// lines by working out which of their pixels lie on the screen, text by
// skipping glyphs that lie wholly off it. So the full signed 16-bit range
// costs no more than the visible part.
#include "platform/graph.h"

#include <algorithm>
#include <cassert>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "platform/ascii.h"
#include "platform/crt.h"
#include "platform/font8x8.h"
#include "platform/internal.h"
#include "platform/machine.h"
#include "platform/stroke_font.h"

namespace pc {
namespace {

using i64 = std::int64_t;

constexpr const char* kDriverFileName = "EGAVGA.BGI";
constexpr const char* kSmallFontFileName = "LITT.CHR";
// Neither file is anywhere near this; a bigger one is not ours.
constexpr std::size_t kMaxFileBytes = 1 << 20;

struct GraphState {
  bool on = false;
  std::uint8_t color = 15;
  std::uint8_t fill_color = 15;
  int size = 1;
  std::optional<StrokeFont> stroke;  // set while the small font is in use
};
GraphState g;

void RequireGraphics() {
  if (g.on) return;
  TheConsoleIo().WriteBytes("BGI Error: Graphics not initialized (use InitGraph)\n");
  ExitProgram(1);
}

void Touched() {
  ++Screen().generation;
}

std::optional<std::string> ReadSmallFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::string bytes;
  char buffer[4096];
  while (in.read(buffer, sizeof buffer) || in.gcount() > 0) {
    bytes.append(buffer, static_cast<std::size_t>(in.gcount()));
    if (bytes.size() > kMaxFileBytes) return std::nullopt;
  }
  return bytes;
}

// ---- Pixels -----------------------------------------------------------------

// Fills the rectangle with corners (x0, y0) and (x1, y1), x0 <= x1 and
// y0 <= y1, both included, as far as it lies on the screen.
void FillClipped(i64 x0, i64 y0, i64 x1, i64 y1, std::uint8_t color) {
  x0 = std::max<i64>(x0, 0);
  y0 = std::max<i64>(y0, 0);
  x1 = std::min<i64>(x1, kScreenWidth - 1);
  y1 = std::min<i64>(y1, kScreenHeight - 1);
  if (x0 > x1 || y0 > y1) return;
  auto& px = Screen().pixels;
  for (i64 y = y0; y <= y1; ++y) {
    auto row = px.begin() + y * kScreenWidth;
    std::fill(row + x0, row + x1 + 1, color);
  }
}

i64 FloorDiv(i64 a, i64 b) {  // b > 0
  i64 q = a / b;
  if (a % b != 0 && a < 0) --q;
  return q;
}

// The first i in [lo, hi] for which `pred` holds, given that it is false up
// to some point and true from there; hi + 1 when it never holds.
template <typename Pred>
i64 FirstTrue(i64 lo, i64 hi, Pred pred) {
  i64 a = lo, b = hi + 1;
  while (a < b) {
    const i64 mid = a + (b - a) / 2;
    if (pred(mid)) {
      b = mid;
    } else {
      a = mid + 1;
    }
  }
  return a;
}

// A one-pixel line from (x1, y1) to (x2, y2), both ends included. It steps
// one pixel at a time along its longer axis and rounds the other coordinate
// to the nearest pixel; it is walked from the end with the smaller major
// coordinate, so both directions give the same pixels. Only the pixels on
// the screen are visited.
void DrawSegment(i64 x1, i64 y1, i64 x2, i64 y2, std::uint8_t color) {
  const bool steep = (y2 > y1 ? y2 - y1 : y1 - y2) > (x2 > x1 ? x2 - x1 : x1 - x2);
  i64 u1 = steep ? y1 : x1, v1 = steep ? x1 : y1;
  i64 u2 = steep ? y2 : x2, v2 = steep ? x2 : y2;
  if (u1 > u2) {
    std::swap(u1, u2);
    std::swap(v1, v2);
  }
  const i64 du = u2 - u1;
  const i64 dv = v2 - v1;
  const i64 u_max = (steep ? kScreenHeight : kScreenWidth) - 1;
  const i64 v_max = (steep ? kScreenWidth : kScreenHeight) - 1;
  auto v_at = [&](i64 i) { return du == 0 ? v1 : v1 + FloorDiv(2 * i * dv + du, 2 * du); };

  i64 lo = std::max<i64>(0, -u1);
  i64 hi = std::min<i64>(du, u_max - u1);
  if (lo > hi) return;
  const bool inside = std::min(v1, v2) >= 0 && std::max(v1, v2) <= v_max;
  if (!inside) {
    // v moves monotonically along the line, so the pixels with v on the
    // screen form one run.
    if (dv >= 0) {
      const i64 first = FirstTrue(lo, hi, [&](i64 i) { return v_at(i) >= 0; });
      const i64 last = FirstTrue(lo, hi, [&](i64 i) { return v_at(i) > v_max; }) - 1;
      lo = first;
      hi = last;
    } else {
      const i64 first = FirstTrue(lo, hi, [&](i64 i) { return v_at(i) <= v_max; });
      const i64 last = FirstTrue(lo, hi, [&](i64 i) { return v_at(i) < 0; }) - 1;
      lo = first;
      hi = last;
    }
  }
  auto& px = Screen().pixels;
  for (i64 i = lo; i <= hi; ++i) {
    const i64 u = u1 + i, v = v_at(i);
    const i64 x = steep ? v : u, y = steep ? u : v;
    assert(x >= 0 && x < kScreenWidth && y >= 0 && y < kScreenHeight);
    px[static_cast<std::size_t>(y * kScreenWidth + x)] = color;
  }
}

// ---- Text -------------------------------------------------------------------

i64 ScaleStroke(const StrokeFont& f, i64 units) {
  return FloorDiv(units * g.size * 2 + f.design_size, 2 * i64{f.design_size});
}

i64 CharWidth(unsigned char c) {
  if (g.stroke) return ScaleStroke(*g.stroke, g.stroke->glyphs[c].advance);
  return 8 * i64{g.size};
}

i64 CapHeight() {
  if (g.stroke) return std::max<i64>(1, ScaleStroke(*g.stroke, g.stroke->cap_height));
  return 8 * i64{g.size};
}

bool GlyphOffScreen(i64 x, i64 y, i64 w, i64 h) {
  return x + w < 0 || y + h < 0 || x >= kScreenWidth || y >= kScreenHeight;
}

void DrawBitmapChar(i64 x, i64 y, unsigned char c) {
  const i64 s = g.size;
  if (GlyphOffScreen(x, y, 8 * s, 8 * s)) return;
  const auto& rows = BitmapGlyph(c);
  for (i64 r = 0; r < 8; ++r) {
    for (i64 col = 0; col < 8; ++col) {
      if ((rows[r] & (0x80 >> col)) == 0) continue;
      const i64 px = x + col * s, py = y + r * s;
      FillClipped(px, py, px + s - 1, py + s - 1, g.color);
    }
  }
}

void DrawStrokeChar(i64 x, i64 y, unsigned char c) {
  const StrokeFont& f = *g.stroke;
  const StrokeGlyph& glyph = f.glyphs[c];
  const i64 reach = ScaleStroke(f, kStrokeMaxX);
  if (glyph.count == 0 || GlyphOffScreen(x, y, reach, reach)) return;
  i64 px = 0, py = 0;
  for (std::size_t k = glyph.first; k < std::size_t{glyph.first} + glyph.count; ++k) {
    const StrokePoint& p = f.points[k];
    const i64 nx = x + ScaleStroke(f, p.x), ny = y + ScaleStroke(f, p.y);
    if (p.move) {
      DrawSegment(nx, ny, nx, ny, g.color);
    } else {
      DrawSegment(px, py, nx, ny, g.color);
    }
    px = nx;
    py = ny;
  }
}

std::optional<StrokeFont> LoadSmallFont() {
  const auto bytes = ReadSmallFile(kSmallFontFileName);
  if (!bytes) return std::nullopt;
  const auto* data = reinterpret_cast<const std::uint8_t*>(bytes->data());
  return ParseStrokeFont(std::span<const std::uint8_t>(data, bytes->size()));
}

}  // namespace

std::optional<DisplaySettings> ParseDriverFile(std::string_view text) {
  auto next_line = [&text]() {
    const std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
    while (!line.empty() && (line.back() == '\r' || line.back() == ' ' || line.back() == '\t')) {
      line.remove_suffix(1);
    }
    while (!line.empty() && (line.front() == ' ' || line.front() == '\t')) line.remove_prefix(1);
    return line;
  };
  if (next_line() != kDriverFileId) return std::nullopt;
  DisplaySettings settings;
  while (!text.empty()) {
    const std::string_view line = next_line();
    if (line == "mode=window") {
      settings.fullscreen = false;
    } else if (line == "mode=fullscreen") {
      settings.fullscreen = true;
    } else if (line == "scale=auto") {
      settings.scale = 0;
      settings.fill = false;
    } else if (line == "scale=fill") {
      settings.scale = 0;
      settings.fill = true;
    } else if (line == "screensaver=on" || line == "screensaver=off") {
      settings.screensaver = line == "screensaver=on";
    } else if (line.starts_with("scale=") && line.size() <= 8) {
      int n = 0;
      bool digits = line.size() > 6;
      for (char ch : line.substr(6)) {
        if (!IsAsciiDigit(ch)) digits = false;
        n = n * 10 + (ch - '0');
      }
      if (digits && n >= 1 && n <= 16) {
        settings.scale = n;
        settings.fill = false;
      }
    }
  }
  return settings;
}

void InitGraph(int& driver, int& mode, std::string_view driver_path) {
  CloseGraph();
  g = GraphState{};
  std::string path(driver_path);
  if (!path.empty() && path.back() != '/' && path.back() != '\\') path += '/';
  path += kDriverFileName;
  const auto text = ReadSmallFile(path);
  const auto settings = text ? ParseDriverFile(*text) : std::nullopt;
  if (!settings || !TheDevice().OpenScreen(*settings, &Screen())) {
    driver = -1;
    return;
  }
  driver = kVgaDriver;
  mode = kVgaHiMode;
  g.on = true;
  Screen().pixels.fill(0);
  Touched();
}

void CloseGraph() {
  if (g.on) TheDevice().CloseScreen();
  g.on = false;
}

bool GraphicsOn() {
  return g.on;
}

void SetTextStyle(int font, int, int size) {
  g.stroke.reset();
  g.size = std::clamp(size, 1, 10);
  if (font == kSmallFont) g.stroke = LoadSmallFont();
  if (font != kDefaultFont && !g.stroke) g.size = 1;
}

void SetColor(int color) {
  RequireGraphics();
  g.color = static_cast<std::uint8_t>(color & 15);
}

void SetFillStyle(int, int color) {
  RequireGraphics();
  g.fill_color = static_cast<std::uint8_t>(color & 15);
}

void Bar(std::int16_t left, std::int16_t top, std::int16_t right, std::int16_t bottom) {
  RequireGraphics();
  FillClipped(std::min(left, right), std::min(top, bottom), std::max(left, right),
              std::max(top, bottom), g.fill_color);
  Touched();
}

void Line(std::int16_t x1, std::int16_t y1, std::int16_t x2, std::int16_t y2) {
  RequireGraphics();
  DrawSegment(x1, y1, x2, y2, g.color);
  Touched();
}

void OutTextXY(std::int16_t x, std::int16_t y, std::string_view text) {
  RequireGraphics();
  i64 cx = x;
  for (const char ch : text) {
    const auto c = static_cast<unsigned char>(ch);
    if (cx >= kScreenWidth) break;
    if (g.stroke) {
      DrawStrokeChar(cx, y, c);
    } else {
      DrawBitmapChar(cx, y, c);
    }
    cx += CharWidth(c);
  }
  Touched();
}

std::uint16_t TextWidth(std::string_view text) {
  RequireGraphics();
  i64 width = 0;
  for (const char ch : text) width += CharWidth(static_cast<unsigned char>(ch));
  return static_cast<std::uint16_t>(width);
}

std::uint16_t TextHeight(std::string_view) {
  RequireGraphics();
  return static_cast<std::uint16_t>(CapHeight());
}

namespace internal {
void ResetGraph() {
  g = GraphState{};
}
}  // namespace internal

}  // namespace pc
