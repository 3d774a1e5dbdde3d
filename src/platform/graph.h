// The graphics library: VGA 640x480 in 16 colours, drawn into the machine's
// Framebuffer. Bars and lines include both ends, text is placed by its
// top-left corner and drawn transparently. Every pixel is clipped to the
// screen here, so no coordinate the program passes can write outside it.
// Drawing never presents; the device shows the buffer when it has changed.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "platform/device.h"

namespace pc {

inline constexpr int kVgaDriver = 9;
inline constexpr int kVgaHiMode = 2;
inline constexpr int kDefaultFont = 0;  // the built-in 8x8 font
inline constexpr int kSmallFont = 2;    // the small stroked font of LITT.CHR
inline constexpr int kSolidFill = 1;
inline constexpr int kHorizontalDir = 0;

// The first line of our driver file.
inline constexpr std::string_view kDriverFileId = "KVY-VGA-DRIVER 1";

// Switches to graphics when the driver file EGAVGA.BGI in `driver_path` (the
// current directory when empty) is ours and a display opens; otherwise
// graphics stay off without a message, and the next drawing, measuring or
// colour call writes "BGI Error: Graphics not initialized (use InitGraph)"
// and ends the program with exit code 1. Afterwards: screen 0, colour 15,
// solid fill 15, built-in font at size 1. `driver` and `mode` become 9 and 2,
// or `driver` becomes -1 when graphics stay off.
void InitGraph(int& driver, int& mode, std::string_view driver_path);
// Back to text mode: the device's screen is closed. Nothing when off.
void CloseGraph();
bool GraphicsOn();

// The display settings in the text of a driver file, or nothing when its
// first line is not kDriverFileId. Later lines: blank, "# comment",
// "mode=window", "mode=fullscreen", "scale=N" (1-16), "scale=auto",
// "scale=fill", "screensaver=on" or "screensaver=off"; anything else is
// ignored, and a later line wins over an earlier one.
std::optional<DisplaySettings> ParseDriverFile(std::string_view text);

// Font kDefaultFont at `size` (1-10; 0 counts as 1), or kSmallFont, whose
// design size is 4, loaded from LITT.CHR in the current directory at every
// call. Any other font, or a small font file that is missing or malformed,
// gives the built-in font at size 1. Only horizontal text is drawn.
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
