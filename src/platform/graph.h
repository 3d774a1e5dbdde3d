// The graphics library: VGA 640x480 in 16 colours, drawn into the machine's
// Framebuffer. Bars and lines include both ends, text is placed by its
// top-left corner and drawn transparently. Every pixel is clipped to the
// screen here, so no coordinate the program passes can write outside it.
// Drawing never presents; the device shows the buffer when it has changed.
#pragma once

#include <cstdint>
#include <string_view>

namespace pc {

inline constexpr int kVgaDriver = 9;
inline constexpr int kVgaHiMode = 2;
inline constexpr int kDefaultFont = 0;  // the built-in 8x8 font
inline constexpr int kSmallFont = 2;    // the small stroked font of LITT.CHR
inline constexpr int kSolidFill = 1;
inline constexpr int kHorizontalDir = 0;

// Switches to graphics when the driver file EGAVGA.BGI in the current
// directory is ours and a display opens; otherwise graphics stay off without
// a message. Afterwards: screen 0, colour 15, solid fill 15, built-in font at
// size 1.
void InitGraph(int& driver, int& mode, std::string_view driver_path);
void CloseGraph();
bool GraphicsOn();

void SetTextStyle(int font, int direction, int size);
void SetColor(int color);
void SetFillStyle(int pattern, int color);

// The corners in any order are both included.
void Bar(std::int16_t left, std::int16_t top, std::int16_t right, std::int16_t bottom);
void Line(std::int16_t x1, std::int16_t y1, std::int16_t x2, std::int16_t y2);
void OutTextXY(std::int16_t x, std::int16_t y, std::string_view text);
// The sum of the characters' widths in the current style.
std::uint16_t TextWidth(std::string_view text);
// The height of the capital M in the current style, whatever the text.
std::uint16_t TextHeight(std::string_view text);

}  // namespace pc
