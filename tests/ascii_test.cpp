// The ASCII helpers: only a-z and A-Z are letters and change case; the bytes
// around them and code-page bytes above 127 stay as they are.
#include "platform/ascii.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <string_view>

namespace kvytest {
namespace {

struct CharCase {
  char c;
  bool letter;
  bool digit;
  char upper;
  char lower;
};

std::ostream& operator<<(std::ostream& os, const CharCase& c) {
  return os << "byte " << static_cast<int>(static_cast<unsigned char>(c.c));
}

TEST(AsciiTest, LettersDigitsAndCaseOfOneByte) {
  const CharCase cases[] = {
      {'a', true, false, 'A', 'a'},
      {'z', true, false, 'Z', 'z'},
      {'A', true, false, 'A', 'a'},
      {'Z', true, false, 'Z', 'z'},
      {'@', false, false, '@', '@'},
      {'[', false, false, '[', '['},  // beside A and Z
      {'`', false, false, '`', '`'},
      {'{', false, false, '{', '{'},  // beside a and z
      {'0', false, true, '0', '0'},
      {'9', false, true, '9', '9'},
      {'/', false, false, '/', '/'},
      {':', false, false, ':', ':'},  // beside the digits
      {'\0', false, false, '\0', '\0'},
      {'\x82', false, false, '\x82', '\x82'},  // a code-page letter
      {'\xE1', false, false, '\xE1', '\xE1'},  // a - 0x20 would be 0xC1
  };
  for (const CharCase& c : cases) {
    EXPECT_EQ(pc::IsAsciiLetter(c.c), c.letter) << c;
    EXPECT_EQ(pc::IsAsciiDigit(c.c), c.digit) << c;
    EXPECT_EQ(pc::UpperAscii(c.c), c.upper) << c;
    EXPECT_EQ(pc::LowerAscii(c.c), c.lower) << c;
  }
}

TEST(AsciiTest, TextsKeepTheirLengthAndOtherBytes) {
  const std::string text("Kvy20.Bat \xE9t\xC9", 13);
  EXPECT_EQ(pc::UpperAscii(std::string_view(text)), std::string("KVY20.BAT \xE9T\xC9", 13));
  EXPECT_EQ(pc::LowerAscii(text), std::string("kvy20.bat \xE9t\xC9", 13));
  EXPECT_EQ(pc::UpperAscii(std::string_view()), "");
  EXPECT_TRUE(pc::EqualIgnoringAsciiCase("Start", "sTART"));
  EXPECT_FALSE(pc::EqualIgnoringAsciiCase("Start", "Starts"));
  EXPECT_FALSE(pc::EqualIgnoringAsciiCase("\xE9", "\xC9"));
}

}  // namespace
}  // namespace kvytest
