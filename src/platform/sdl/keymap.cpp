#include "platform/sdl/keymap.h"

#include <array>
#include <cstddef>

#include "platform/ascii.h"
#include "platform/device.h"

namespace pc::keymap {
namespace {

// PC scan codes of the keys that have no character.
constexpr int kScanF1 = 59;  // F1..F10 are 59..68
constexpr int kScanF11 = 133;
constexpr int kScanF12 = 134;
constexpr int kScanHome = 71;
constexpr int kScanUp = 72;
constexpr int kScanPageUp = 73;
constexpr int kScanLeft = 75;
constexpr int kScanRight = 77;
constexpr int kScanEnd = 79;
constexpr int kScanDown = 80;
constexpr int kScanPageDown = 81;
constexpr int kScanInsert = 82;
constexpr int kScanDelete = 83;

// PC scan codes of the letters A..Z, and of the digit row with Alt
// (Alt+1..Alt+9, Alt+0).
constexpr std::array<int, 26> kLetterScan = {30, 48, 46, 32, 18, 33, 34, 35, 23, 36, 37, 38, 50,
                                             49, 24, 25, 16, 19, 31, 20, 22, 47, 17, 45, 21, 44};
constexpr int kScanAlt1 = 120;

// Unicode code points of the DOS character set's upper half, 128..255.
constexpr std::array<char32_t, 128> kUpperHalf = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7,  // 128
    0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,  // 136
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,  // 144
    0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192,  // 152
    0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA,  // 160
    0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,  // 168
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556,  // 176
    0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510,  // 184
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,  // 192
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567,  // 200
    0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B,  // 208
    0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,  // 216
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4,  // 224
    0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229,  // 232
    0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248,  // 240
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,  // 248
};

int DosCode(char32_t c) {
  if (c >= 0x20 && c < 0x7F) return static_cast<int>(c);
  for (std::size_t i = 0; i < kUpperHalf.size(); ++i) {
    if (kUpperHalf[i] == c) return static_cast<int>(128 + i);
  }
  return -1;
}

// Decodes one UTF-8 sequence at `pos`, advancing it; malformed bytes give
// U+FFFD and advance by one.
char32_t NextCodePoint(std::string_view s, std::size_t& pos) {
  const auto lead = static_cast<unsigned char>(s[pos++]);
  int extra = 0;
  char32_t c = 0;
  if (lead < 0x80) return lead;
  if ((lead & 0xE0) == 0xC0) {
    extra = 1;
    c = lead & 0x1F;
  } else if ((lead & 0xF0) == 0xE0) {
    extra = 2;
    c = lead & 0x0F;
  } else if ((lead & 0xF8) == 0xF0) {
    extra = 3;
    c = lead & 0x07;
  } else {
    return 0xFFFD;
  }
  for (int i = 0; i < extra; ++i) {
    if (pos >= s.size() || (static_cast<unsigned char>(s[pos]) & 0xC0) != 0x80) return 0xFFFD;
    c = (c << 6) | (static_cast<unsigned char>(s[pos++]) & 0x3F);
  }
  return c;
}

int NavigationScan(int usage) {
  switch (usage) {
    case hid::kHome:
      return kScanHome;
    case hid::kUp:
      return kScanUp;
    case hid::kPageUp:
      return kScanPageUp;
    case hid::kLeft:
      return kScanLeft;
    case hid::kRight:
      return kScanRight;
    case hid::kEnd:
      return kScanEnd;
    case hid::kDown:
      return kScanDown;
    case hid::kPageDown:
      return kScanPageDown;
    case hid::kInsert:
      return kScanInsert;
    case hid::kDelete:
      return kScanDelete;
    default:
      return 0;
  }
}

// The keypad's navigation keys with Num Lock off: 1 End, 2 Down, 3 PgDn,
// 4 Left, 6 Right, 7 Home, 8 Up, 9 PgUp, 0 Insert, point Delete.
int KeypadScan(int usage) {
  constexpr std::array<int, 9> kDigits = {kScanEnd,   kScanDown, kScanPageDown, kScanLeft,  0,
                                          kScanRight, kScanHome, kScanUp,       kScanPageUp};
  if (usage >= hid::kKeypad1 && usage <= hid::kKeypad9) return kDigits[usage - hid::kKeypad1];
  if (usage == hid::kKeypad0) return kScanInsert;
  if (usage == hid::kKeypadPoint) return kScanDelete;
  return 0;
}

}  // namespace

std::vector<int> KeyCodes(const KeyPress& key) {
  const int u = key.usage;
  if ((key.ctrl && (u == hid::kC || u == hid::kPause)) || u == hid::kCancel) return {kBreakKey};
  switch (u) {
    case hid::kEnter:
    case hid::kKeypadEnter:
      return {13};
    case hid::kBackspace:
      return {8};
    case hid::kTab:
      return {9};
    case hid::kEscape:
      return {27};
    default:
      break;
  }
  if (u >= hid::kF1 && u <= hid::kF12) {
    const int n = u - hid::kF1;  // 0 for F1
    if (n < 10) return {0, kScanF1 + n};
    return {0, n == 10 ? kScanF11 : kScanF12};
  }
  if (const int scan = NavigationScan(u); scan != 0) return {0, scan};
  if (!key.num_lock) {
    if (const int scan = KeypadScan(u); scan != 0) return {0, scan};
  }
  const bool letter = u >= hid::kA && u <= hid::kZ;
  const bool digit = u >= hid::k1 && u <= hid::k0;
  // Alt with a letter or digit is an extended key, as on a PC; Ctrl with a
  // letter gives the control character; letters and digits without either
  // arrive as text.
  if (key.alt && !key.ctrl && letter) return {0, kLetterScan[u - hid::kA]};
  if (key.alt && !key.ctrl && digit) return {0, kScanAlt1 + (u - hid::k1)};
  if (key.ctrl && !key.alt && letter) return {u - hid::kA + 1};
  return {};
}

namespace {

// The character a letter or digit key gives by itself, lower case; 0 for
// other keys.
char OwnCharacter(int usage) {
  if (usage >= hid::kA && usage <= hid::kZ) return static_cast<char>('a' + (usage - hid::kA));
  if (usage >= hid::k1 && usage < hid::k0) return static_cast<char>('1' + (usage - hid::k1));
  if (usage == hid::k0) return '0';
  return 0;
}

}  // namespace

void KeyInput::KeyDown(const KeyPress& key) {
  Settle();
  drop_text_ = key.ctrl || key.alt;
  if (key.right_alt && !drop_text_ && OwnCharacter(key.usage) != 0) {
    right_alt_ = key;
    return;
  }
  for (const int code : KeyCodes(key)) codes_.push_back(code);
}

void KeyInput::Text(std::string_view utf8) {
  if (right_alt_) {
    const char own = OwnCharacter(right_alt_->usage);
    const bool own_typed = utf8.size() == 1 && (utf8[0] == own || utf8[0] == pc::UpperAscii(own));
    if (!own_typed) {
      right_alt_.reset();  // AltGr: the layout's character
      for (const int code : TextCodes(utf8)) codes_.push_back(code);
      return;
    }
    Settle();
    return;
  }
  if (drop_text_) {
    drop_text_ = false;
    return;
  }
  for (const int code : TextCodes(utf8)) codes_.push_back(code);
}

void KeyInput::Settle() {
  if (!right_alt_) return;
  KeyPress alt = *right_alt_;
  right_alt_.reset();
  alt.alt = true;
  alt.right_alt = false;
  for (const int code : KeyCodes(alt)) codes_.push_back(code);
}

int KeyInput::Take() {
  if (right_alt_) {
    // Read as a PC Alt before its text came: that text, when it comes, is
    // the key's own and types nothing.
    Settle();
    drop_text_ = true;
  }
  if (codes_.empty()) return 0;
  const int code = codes_.front();
  codes_.pop_front();
  return code;
}

void KeyInput::Clear() {
  codes_.clear();
  right_alt_.reset();
  drop_text_ = false;
}

std::vector<int> TextCodes(std::string_view utf8) {
  std::vector<int> codes;
  std::size_t pos = 0;
  while (pos < utf8.size()) {
    const int code = DosCode(NextCodePoint(utf8, pos));
    if (code >= 0) codes.push_back(code);
  }
  return codes;
}

}  // namespace pc::keymap
