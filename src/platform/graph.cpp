// Placeholder graphics library: bars, lines and clipping are real; text is
// drawn as boxes until the fonts land.
#include "platform/graph.h"

#include <algorithm>
#include <cstdio>

#include "platform/internal.h"
#include "platform/machine.h"

namespace pc {
namespace {

struct GraphState {
  bool on = false;
  int color = 15;
  int fill_color = 15;
  int font = kDefaultFont;
  int size = 1;
};
GraphState g;

void RequireGraphics() {
  if (g.on) return;
  std::fputs("BGI Error: Graphics not initialized (use InitGraph)\n", stdout);
  ExitProgram(1);
}

void Plot(int x, int y, int color) {
  if (x < 0 || y < 0 || x >= kScreenWidth || y >= kScreenHeight) return;
  Screen().pixels[y * kScreenWidth + x] = static_cast<std::uint8_t>(color & 15);
}

}  // namespace

void InitGraph(int& driver, int& mode, std::string_view) {
  driver = kVgaDriver;
  mode = kVgaHiMode;
  g = GraphState{};
  if (!TheDevice().OpenScreen(DisplaySettings{}, &Screen())) return;
  g.on = true;
  Screen().pixels.fill(0);
  ++Screen().generation;
}

void CloseGraph() {
  if (g.on) TheDevice().CloseScreen();
  g.on = false;
}

bool GraphicsOn() { return g.on; }

void SetTextStyle(int font, int, int size) {
  RequireGraphics();
  g.font = font;
  g.size = size;
}

void SetColor(int color) {
  RequireGraphics();
  g.color = color & 15;
}

void SetFillStyle(int, int color) {
  RequireGraphics();
  g.fill_color = color & 15;
}

void Bar(std::int16_t left, std::int16_t top, std::int16_t right, std::int16_t bottom) {
  RequireGraphics();
  const int x0 = std::max<int>(std::min(left, right), 0);
  const int x1 = std::min<int>(std::max(left, right), kScreenWidth - 1);
  const int y0 = std::max<int>(std::min(top, bottom), 0);
  const int y1 = std::min<int>(std::max(top, bottom), kScreenHeight - 1);
  for (int y = y0; y <= y1; ++y) {
    for (int x = x0; x <= x1; ++x) Plot(x, y, g.fill_color);
  }
  ++Screen().generation;
}

void Line(std::int16_t x1, std::int16_t y1, std::int16_t x2, std::int16_t y2) {
  RequireGraphics();
  int x = x1, y = y1;
  const int dx = std::abs(x2 - x1), dy = -std::abs(y2 - y1);
  const int sx = x1 < x2 ? 1 : -1, sy = y1 < y2 ? 1 : -1;
  int err = dx + dy;
  for (;;) {
    Plot(x, y, g.color);
    if (x == x2 && y == y2) break;
    const int e2 = 2 * err;
    if (e2 >= dy) { err += dy; x += sx; }
    if (e2 <= dx) { err += dx; y += sy; }
  }
  ++Screen().generation;
}

void OutTextXY(std::int16_t x, std::int16_t y, std::string_view text) {
  RequireGraphics();
  int cx = x;
  for (std::size_t i = 0; i < text.size(); ++i) {
    for (int k = 1; k < 7; ++k) {
      Plot(cx + k, y + 1, g.color);
      Plot(cx + k, y + 6, g.color);
      Plot(cx + 1, y + k, g.color);
      Plot(cx + 6, y + k, g.color);
    }
    cx += 8;
  }
  ++Screen().generation;
}

std::uint16_t TextWidth(std::string_view text) {
  RequireGraphics();
  return static_cast<std::uint16_t>(8 * text.size());
}

std::uint16_t TextHeight(std::string_view) {
  RequireGraphics();
  return 8;
}

namespace internal {
void ResetGraph() { g = GraphState{}; }
}  // namespace internal

}  // namespace pc
