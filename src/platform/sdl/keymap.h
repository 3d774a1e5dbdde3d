// How keyboard input becomes the PC key codes the program reads: characters
// as their code in the DOS character set, keys without a character as 0
// followed by the PC scan code, Ctrl-C and Ctrl-Break as the break.
//
// Pure functions, so the whole table is tested without a window. Keys are
// named by their USB HID usage (keyboard page), which is also the number SDL
// uses for its scancodes; the device checks that at compile time.
#pragma once

#include <cstdint>
#include <deque>
#include <optional>
#include <string_view>
#include <vector>

namespace pc::keymap {

// USB HID keyboard usages of the keys translated here.
namespace hid {
inline constexpr int kA = 0x04;  // letters run A..Z from here
inline constexpr int kC = 0x06;
inline constexpr int kZ = 0x1D;
inline constexpr int k1 = 0x1E;  // the digit row runs 1..9 from here, then 0
inline constexpr int k0 = 0x27;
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
  int usage = 0;  // HID usage of the key (a letter as the layout puts it there)
  bool ctrl = false;
  bool alt = false;  // a PC Alt: the left Alt key
  bool num_lock = false;
  // The right Alt key: AltGr where the layout gives it characters of its
  // own, a PC Alt where it gives the key's own letter or digit.
  bool right_alt = false;
};

// The codes a key press queues by itself (nothing for keys whose character
// arrives as text instead, or keys the program has no code for). Ctrl-C and
// Ctrl-Break give kBreakKey; Alt with a letter or digit gives 0 and its PC
// scan code, Ctrl with a letter its control character.
std::vector<int> KeyCodes(const KeyPress& key);

// The codes typed text queues: each character in the DOS character set;
// characters it lacks and control characters are dropped.
std::vector<int> TextCodes(std::string_view utf8);

// The keyboard's events in the order they came (a key press, then the text
// it typed, if any) as the codes a PC keyboard gives: Alt or Ctrl with a key
// never types its character, and the right Alt types only what the layout
// gives beyond the key's own letter or digit (AltGr).
class KeyInput {
 public:
  void KeyDown(const KeyPress& key);
  void Text(std::string_view utf8);

  bool Empty() const { return codes_.empty() && !right_alt_; }
  // The next code; only when not Empty (settles first).
  int Take();
  void Clear();

 private:
  // A right-Alt press still waiting for its text was a PC Alt: its codes go
  // in (at the next key, at its own letter's text, or at a read).
  void Settle();

  std::deque<int> codes_;
  std::optional<KeyPress> right_alt_;  // waiting for its text, if any
  bool drop_text_ = false;             // the last key press held Alt or Ctrl
};

}  // namespace pc::keymap
