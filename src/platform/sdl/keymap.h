// How keyboard input becomes the PC key codes the program reads: characters
// as their code in the DOS character set, keys without a character as 0
// followed by the PC scan code, Ctrl-C and Ctrl-Break as the break.
//
// Pure functions, so the whole table is tested without a window. Keys are
// named by their USB HID usage (keyboard page), which is also the number SDL
// uses for its scancodes; the device checks that at compile time.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

namespace pc::keymap {

// USB HID keyboard usages of the keys translated here.
namespace hid {
inline constexpr int kA = 0x04;  // letters run A..Z from here
inline constexpr int kC = 0x06;
inline constexpr int kZ = 0x1D;
inline constexpr int kEnter = 0x28;
inline constexpr int kEscape = 0x29;
inline constexpr int kBackspace = 0x2A;
inline constexpr int kTab = 0x2B;
inline constexpr int kF1 = 0x3A;  // F1..F12 run from here
inline constexpr int kF12 = 0x45;
inline constexpr int kPause = 0x48;
inline constexpr int kInsert = 0x49;
inline constexpr int kHome = 0x4A;
inline constexpr int kPageUp = 0x4B;
inline constexpr int kDelete = 0x4C;
inline constexpr int kEnd = 0x4D;
inline constexpr int kPageDown = 0x4E;
inline constexpr int kRight = 0x4F;
inline constexpr int kLeft = 0x50;
inline constexpr int kDown = 0x51;
inline constexpr int kUp = 0x52;
inline constexpr int kKeypadEnter = 0x58;
inline constexpr int kKeypad1 = 0x59;  // keypad 1..9 run from here, then 0 and the point
inline constexpr int kKeypad9 = 0x61;
inline constexpr int kKeypad0 = 0x62;
inline constexpr int kKeypadPoint = 0x63;
inline constexpr int kCancel = 0x9B;  // what some keyboards send for Ctrl-Break
}  // namespace hid

struct KeyPress {
  int usage = 0;  // HID usage of the physical key
  bool ctrl = false;
  bool alt = false;
  bool num_lock = false;
};

// The codes a key press queues by itself (nothing for keys whose character
// arrives as text instead, or keys the program has no code for). Ctrl-C and
// Ctrl-Break give kBreakKey.
std::vector<int> KeyCodes(const KeyPress& key);

// The codes typed text queues: each character in the DOS character set;
// characters it lacks and control characters are dropped.
std::vector<int> TextCodes(std::string_view utf8);

}  // namespace pc::keymap
