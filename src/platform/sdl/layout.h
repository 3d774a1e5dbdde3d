// Where the 640x480 picture goes on the desktop, apart from SDL: the whole
// scale of a window that fits the usable area of a display with the window's
// decorations, the display that holds a point, the picture's place in a
// window or on a full screen (whole-number scales centred on black, or the
// largest rectangle of the picture's aspect), and the mapping of a window
// pixel back to a picture pixel. Pure functions with table tests.
#pragma once

#include <cstdint>
#include <span>

namespace pc::sdl {

struct Size {
  int width = 0;
  int height = 0;
};

struct Rect {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
  bool operator==(const Rect&) const = default;
};

// The frame a window manager puts around a window, in pixels.
struct Borders {
  int top = 0;
  int left = 0;
  int bottom = 0;
  int right = 0;
};

// The whole scale of a window: `asked` (0 for the largest), but never larger
// than the largest whose window and `borders` fit in `usable`; at least 1.
int WindowScale(int asked, Size usable, Borders borders);

// The picture's rectangle in a surface of `surface`, centred. A whole scale:
// `asked` (0 for the largest) or the largest that fits if `asked` does not;
// with `fill`, or on a surface smaller than the picture, the largest
// rectangle of the picture's aspect instead.
Rect PictureRect(Size surface, int asked, bool fill);

// The index of the first of `displays` that holds the point (x, y); 0 when
// none does.
int DisplayAt(std::span<const Rect> displays, int x, int y);

// A window coordinate on one axis as a picture coordinate: `offset` from the
// picture's edge on a picture `size` pixels long that shows `logical` pixels;
// clamped to the picture.
std::int16_t ToPicture(int offset, int size, int logical);

}  // namespace pc::sdl
