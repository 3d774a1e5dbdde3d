// Key translation: what each key press and each piece of typed text queues.
#include <gtest/gtest.h>

#include <ostream>

#include "platform/device.h"
#include "platform/sdl/keymap.h"

namespace kvytest {
namespace {

namespace hid = pc::keymap::hid;
using pc::keymap::KeyPress;

// The expected codes are in queue order. A key without a character gives two, 0 and then its scan
// code, and an empty list means that the press queues nothing.
struct KeyCase {
  const char* name;
  KeyPress key;
  std::vector<int> codes;
};
std::ostream& operator<<(std::ostream& os, const KeyCase& c) {
  return os << c.name;
}

// The flags after the usage are Ctrl, Alt, Num Lock and right Alt, in this order. The last is left
// to the default of KeyPress where a helper does not name it.
KeyPress Plain(int usage) {
  return {usage, false, false, false};
}
KeyPress Ctrl(int usage) {
  return {usage, true, false, false};
}
KeyPress NumLock(int usage) {
  return {usage, false, false, true};
}
KeyPress Alt(int usage) {
  return {usage, false, true, false};
}
// Right Alt has a flag of its own and leaves the Alt flag false, because only the text that
// follows tells whether it acts as Alt or as AltGr.
KeyPress RightAlt(int usage) {
  return {usage, false, false, false, true};
}

class KeyCodesTest : public testing::TestWithParam<KeyCase> {};

TEST_P(KeyCodesTest, QueuesThePcCodes) {
  // KeyCodes gets a single press and no text, so whatever depends on the order of events is left
  // to KeyInputTest.
  EXPECT_EQ(pc::keymap::KeyCodes(GetParam().key), GetParam().codes);
}

// Letter usages run on from kA, so kA + 23 is X and kA + 16 is Q, and kKeypad1 + 6 is the keypad's
// 7. Ctrl with a letter gives its place in the alphabet, 1 for A and 26 for Z. The function keys
// are not one run: F1 to F10 give 59 to 68, but F11 goes on at 133. The Alt digits start at 120
// for 1 and end with 0 at 129.
INSTANTIATE_TEST_SUITE_P(
    Keys, KeyCodesTest,
    testing::Values(
        KeyCase{"Enter", Plain(hid::kEnter), {13}},
        KeyCase{"KeypadEnter", Plain(hid::kKeypadEnter), {13}},
        KeyCase{"Backspace", Plain(hid::kBackspace), {8}}, KeyCase{"Tab", Plain(hid::kTab), {9}},
        KeyCase{"Escape", Plain(hid::kEscape), {27}}, KeyCase{"Up", Plain(hid::kUp), {0, 72}},
        KeyCase{"Down", Plain(hid::kDown), {0, 80}}, KeyCase{"Left", Plain(hid::kLeft), {0, 75}},
        KeyCase{"Right", Plain(hid::kRight), {0, 77}}, KeyCase{"Home", Plain(hid::kHome), {0, 71}},
        KeyCase{"End", Plain(hid::kEnd), {0, 79}}, KeyCase{"PageUp", Plain(hid::kPageUp), {0, 73}},
        KeyCase{"PageDown", Plain(hid::kPageDown), {0, 81}},
        KeyCase{"Insert", Plain(hid::kInsert), {0, 82}},
        KeyCase{"Delete", Plain(hid::kDelete), {0, 83}}, KeyCase{"F1", Plain(hid::kF1), {0, 59}},
        KeyCase{"F10", Plain(hid::kF1 + 9), {0, 68}},
        KeyCase{"F11", Plain(hid::kF1 + 10), {0, 133}}, KeyCase{"F12", Plain(hid::kF12), {0, 134}},
        // The keypad navigates with Num Lock off; with it on, digits come as text.
        KeyCase{"Keypad7Home", Plain(hid::kKeypad1 + 6), {0, 71}},
        KeyCase{"Keypad2Down", Plain(hid::kKeypad1 + 1), {0, 80}},
        KeyCase{"Keypad0Insert", Plain(hid::kKeypad0), {0, 82}},
        KeyCase{"KeypadPointDelete", Plain(hid::kKeypadPoint), {0, 83}},
        KeyCase{"Keypad5Nothing", Plain(hid::kKeypad1 + 4), {}},
        KeyCase{"Keypad7WithNumLock", NumLock(hid::kKeypad1 + 6), {}},
        KeyCase{"LetterComesAsText", Plain(hid::kA), {}},
        KeyCase{"CtrlC", Ctrl(hid::kC), {pc::kBreakKey}},
        KeyCase{"CtrlBreak", Ctrl(hid::kPause), {pc::kBreakKey}},
        KeyCase{"PauseAloneIsNoBreak", Plain(hid::kPause), {}},
        KeyCase{"CtrlA", Ctrl(hid::kA), {1}}, KeyCase{"CtrlZ", Ctrl(hid::kZ), {26}},
        // Alt with a letter or digit: 0 and the PC scan code.
        KeyCase{"AltX", Alt(hid::kA + 23), {0, 45}}, KeyCase{"AltQ", Alt(hid::kA + 16), {0, 16}},
        KeyCase{"AltA", Alt(hid::kA), {0, 30}}, KeyCase{"AltM", Alt(hid::kA + 12), {0, 50}},
        KeyCase{"Alt1", Alt(hid::k1), {0, 120}}, KeyCase{"Alt0", Alt(hid::k0), {0, 129}},
        KeyCase{"CtrlAltX", {hid::kA + 23, true, true, false}, {}},
        KeyCase{"Ctrl1", Ctrl(hid::k1), {}}),
    [](const testing::TestParamInfo<KeyCase>& p) { return std::string(p.param.name); });

struct TextCase {
  const char* name;
  // Views a string literal, which lasts as long as the program, so nothing here has to own the
  // bytes.
  std::string_view utf8;
  std::vector<int> codes;
};
std::ostream& operator<<(std::ostream& os, const TextCase& c) {
  return os << c.name;
}

class TextCodesTest : public testing::TestWithParam<TextCase> {};

TEST_P(TextCodesTest, QueuesDosCharacters) {
  EXPECT_EQ(pc::keymap::TextCodes(GetParam().utf8), GetParam().codes);
}

// The two bytes C3 A9 are one accented letter and give the single DOS code 130. Characters without
// a DOS code, control characters, 7F and a sequence cut short are dropped, while their neighbours
// stay: c followed by a lone C3 gives just c. The literal before b is split because \x7Fb would be
// read as one escape.
INSTANTIATE_TEST_SUITE_P(
    Text, TextCodesTest,
    testing::Values(TextCase{"Printables", "a Z~!", {'a', ' ', 'Z', '~', '!'}},
                    TextCase{"AccentedLetters", "\xC3\xA9\xC3\x9C\xC3\xA7", {130, 154, 135}},
                    TextCase{"ThreeByteSequence", "\xE2\x96\x88", {219}},
                    TextCase{"NotInTheCharacterSet",
                             "\xE2\x82\xAC"
                             "x",
                             {'x'}},
                    TextCase{"ControlAndDelete",
                             "\x01\x7F"
                             "b",
                             {'b'}},
                    TextCase{"TruncatedSequence", "c\xC3", {'c'}}),
    [](const testing::TestParamInfo<TextCase>& p) { return std::string(p.param.name); });

// Key presses and the text they type, in the order the window gets them,
// and the program's reads between them.
struct InputEvent {
  // Counts only when text is null and read is false. Typed and Read leave it empty.
  KeyPress key;
  const char* text = nullptr;  // a text event when set
  bool read = false;           // the program takes every code there is so far
};
struct InputCase {
  const char* name;
  std::vector<InputEvent> events;
  std::vector<int> codes;
};
std::ostream& operator<<(std::ostream& os, const InputCase& c) {
  return os << c.name;
}

InputEvent Typed(const char* text) {
  return {{}, text};
}
InputEvent Read() {
  return {{}, nullptr, true};
}

class KeyInputTest : public testing::TestWithParam<InputCase> {};

TEST_P(KeyInputTest, TypesWhatAPcKeyboardTypes) {
  // One object takes the whole sequence, since it must remember the last key to decide what the
  // next text means.
  pc::keymap::KeyInput input;
  std::vector<int> codes;
  for (const InputEvent& e : GetParam().events) {
    // Draining in mid-sequence settles a right Alt still waiting for its text. In
    // RightAltReadBeforeItsText the read already takes 0 and 45, so the x that comes later must
    // add nothing.
    if (e.read) {
      while (!input.Empty()) codes.push_back(input.Take());
    } else if (e.text != nullptr) {
      input.Text(e.text);
    } else {
      input.KeyDown(e.key);
    }
  }
  while (!input.Empty()) codes.push_back(input.Take());
  // Codes from reads in mid-sequence and from the final drain are in one list, so a case checks
  // their order but not when each became available.
  EXPECT_EQ(codes, GetParam().codes);
}

// Right Alt is decided by comparing the text with the key's own letter, ignoring case. On Q the
// text @ differs, so it is typed and no Alt code is queued; on X both x and X match, so the result
// is 0 and 45 and the text is dropped. Text after Ctrl is dropped as well, even when the key
// queues no code of its own, as with Ctrl and 1.
INSTANTIATE_TEST_SUITE_P(
    Sequences, KeyInputTest,
    testing::Values(
        InputCase{"PlainLetter", {{Plain(hid::kA + 23)}, Typed("x")}, {'x'}},
        InputCase{"AltLetterTypesNothing", {{Alt(hid::kA + 23)}, Typed("x")}, {0, 45}},
        InputCase{"CtrlLetterTypesNothing", {{Ctrl(hid::kA + 23)}, Typed("x")}, {24}},
        InputCase{"CtrlDigitTypesNothing", {{Ctrl(hid::k1)}, Typed("1")}, {}},
        InputCase{"AltDigitTypesNothing", {{Alt(hid::k1 + 1)}, Typed("2")}, {0, 121}},
        // The right Alt typing the layout's own character is AltGr.
        InputCase{"AltGrTypesTheLayoutsCharacter", {{RightAlt(hid::kA + 16)}, Typed("@")}, {'@'}},
        InputCase{
            "RightAltWithTheKeysOwnLetterIsAlt", {{RightAlt(hid::kA + 23)}, Typed("x")}, {0, 45}},
        InputCase{"RightAltShiftedOwnLetterIsAlt", {{RightAlt(hid::kA + 23)}, Typed("X")}, {0, 45}},
        InputCase{"RightAltWithNoTextIsAlt", {{RightAlt(hid::kA + 23)}}, {0, 45}},
        // Read as Alt before its text came: the late text is that key's own.
        InputCase{
            "RightAltReadBeforeItsText", {{RightAlt(hid::kA + 23)}, Read(), Typed("x")}, {0, 45}},
        InputCase{"RightAltWithNoTextThenALetter",
                  {{RightAlt(hid::kA + 23)}, {Plain(hid::kA)}, Typed("a")},
                  {0, 45, 'a'}},
        // Only the text right after an Alt or Ctrl key goes; the next
        // key's text is typed.
        InputCase{"TextAfterAltFunctionKeyThenLetter",
                  {{Alt(hid::kF1)}, {Plain(hid::kA + 1)}, Typed("b")},
                  {0, 59, 'b'}},
        InputCase{"AltGrOnAPunctuationKey", {{RightAlt(0x2D)}, Typed("\\")}, {'\\'}}),
    [](const testing::TestParamInfo<InputCase>& p) { return std::string(p.param.name); });

}  // namespace
}  // namespace kvytest
