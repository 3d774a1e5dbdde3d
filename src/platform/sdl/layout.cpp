/*
 * Integer arithmetic that picks a scale or rectangle for the picture and maps window pixels back
 * onto it; divisions round down, so a picture never outgrows its surface.
 */
#include "platform/sdl/layout.h"

#include <algorithm>

#include "platform/device.h"

namespace pc::sdl {

int WindowScale(int asked, Size usable, Borders borders) {
  const int width = usable.width - borders.left - borders.right;
  const int height = usable.height - borders.top - borders.bottom;
  // With 990 usable rows and 31 rows of borders, 959 / 480 gives scale 1, not 2.
  const int fit = std::max(1, std::min(width / kScreenWidth, height / kScreenHeight));
  return asked > 0 ? std::min(asked, fit) : fit;
}

Rect PictureRect(Size surface, int asked, bool fill) {
  const int w = surface.width;
  const int h = surface.height;
  const int fit = std::min(w / kScreenWidth, h / kScreenHeight);
  int dw = 0;
  int dh = 0;
  if (!fill && fit >= 1) {
    const int scale = asked > 0 ? std::min(asked, fit) : fit;
    dw = kScreenWidth * scale;
    dh = kScreenHeight * scale;
  } else if (w * kScreenHeight >= h * kScreenWidth) {
    dh = h;
    dw = h * kScreenWidth / kScreenHeight;
  } else {
    dw = w;
    dh = w * kScreenHeight / kScreenWidth;
  }
  return {(w - dw) / 2, (h - dh) / 2, dw, dh};
}

int DisplayAt(std::span<const Rect> displays, int x, int y) {
  for (std::size_t i = 0; i < displays.size(); ++i) {
    const Rect& d = displays[i];
    if (x >= d.x && x < d.x + d.width && y >= d.y && y < d.y + d.height) {
      return static_cast<int>(i);
    }
  }
  return 0;
}

std::int16_t ToPicture(int offset, int size, int logical) {
  if (size <= 0) return 0;
  // The product is 64-bit so it cannot overflow before the division.
  const int v = offset < 0 ? 0 : static_cast<int>(std::int64_t{offset} * logical / size);
  return static_cast<std::int16_t>(std::clamp(v, 0, logical - 1));
}

}  // namespace pc::sdl
