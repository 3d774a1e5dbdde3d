// The console: colours only for a terminal, the DOS character set, key
// decoding, the break and the end of input.
#include "platform/crt.h"

#include <gtest/gtest.h>

#include "platform/graph.h"
#include "platform/terminal.h"
#include "support/machine_fixture.h"

namespace kvytest {
namespace {

// Feeds all the bytes before taking any code, so the result also shows that the decoder queues
// codes in order. Timeout stands for the silence after the last byte: it lets an ESC with nothing
// behind it come out as 27 instead of waiting for the rest of a sequence.
std::vector<int> Decode(std::string_view bytes, bool terminal) {
  pc::KeyDecoder d(terminal);
  for (char c : bytes) d.Feed(static_cast<std::uint8_t>(c));
  d.Timeout();
  std::vector<int> codes;
  while (!d.Empty()) codes.push_back(d.Take());
  return codes;
}

// A key without a character gives two codes, 0 and then its scan code, so up is {0, 72} and takes
// two reads.
struct KeyCase {
  const char* name;
  std::string_view bytes;
  std::vector<int> codes;
};

TEST(KeyDecoderTest, TerminalKeysBecomeDosCodes) {
  const KeyCase cases[] = {
      {"letters", "aZ7 ~", {'a', 'Z', '7', ' ', '~'}},
      {"enter", "\r", {13}},
      {"backspace", "\x7f", {8}},
      {"ctrl-h", "\x08", {8}},
      {"tab", "\t", {9}},
      {"lone escape", "\x1b", {27}},
      {"up", "\x1b[A", {0, 72}},
      {"down", "\x1b[B", {0, 80}},
      {"right", "\x1b[C", {0, 77}},
      {"left (application mode)", "\x1bOD", {0, 75}},
      {"home", "\x1b[H", {0, 71}},
      {"end", "\x1b[4~", {0, 79}},
      {"page up", "\x1b[5~", {0, 73}},
      {"page down", "\x1b[6~", {0, 81}},
      {"insert", "\x1b[2~", {0, 82}},
      {"delete", "\x1b[3~", {0, 83}},
      {"f1", "\x1bOP", {0, 59}},
      {"f5", "\x1b[15~", {0, 63}},
      {"f10", "\x1b[21~", {0, 68}},
      {"f12", "\x1b[24~", {0, 134}},
      {"unknown sequence", "\x1b[99~x", {'x'}},
      {"alt-x", "\x1bx", {27, 'x'}},
      {"ctrl-c", "a\x03", {'a', pc::kBreakKey}},
      {"e acute", "\xc3\xa9", {0x82}},
      {"no DOS character", "\xe2\x82\xac!", {'!'}},
  };
  // An unknown sequence or a character with no DOS equivalent is dropped whole, and the byte
  // behind it must still arrive.
  for (const auto& c : cases) EXPECT_EQ(Decode(c.bytes, true), c.codes) << c.name;
}

TEST(KeyDecoderTest, PipedBytesPassAsTheyCome) {
  // Without a terminal no sequence is joined, line feed stays 10 and 127 does not become
  // backspace. Only byte 3 is still turned into the break.
  EXPECT_EQ(Decode("y\n\x1b[A\x7f", false), (std::vector<int>{'y', 10, 27, '[', 'A', 127}));
  EXPECT_EQ(Decode("\x03", false), (std::vector<int>{pc::kBreakKey}));
}

TEST(TerminalTest, DosCharactersBecomeUtf8) {
  EXPECT_EQ(pc::DosToUtf8("Caf\x82 \xc4\xb3 \xe1"),
            "Caf\xc3\xa9 \xe2\x94\x80\xe2\x94\x82 \xc3\x9f");
  EXPECT_EQ(pc::DosToUtf8("plain"), "plain");
}

TEST(TerminalTest, ColoursFollowTheDosNumbers) {
  // DOS and ANSI number red and blue the other way round, so DOS background 1, blue, becomes 44.
  // Colours 8 to 15 use the bright range: 15 is 90 + 7 = 97. Adding 128 appends the blink, and the
  // leading 0 clears a blink set earlier.
  EXPECT_EQ(pc::AnsiColours(7, 0), "\x1b[0;37;40m");
  EXPECT_EQ(pc::AnsiColours(15, 1), "\x1b[0;97;44m");
  EXPECT_EQ(pc::AnsiColours(143, 1), "\x1b[0;97;44;5m");  // white, blinking
}

class ConsoleTest : public MachineTest {};

TEST_F(ConsoleTest, ColoursOnlyReachATerminal) {
  pc::SetTextBackground(1);
  pc::SetTextColor(15);
  pc::ClearScreen();
  pc::Write("Launching ");
  pc::SetTextColor(143);
  pc::WriteLine(">>>");
  EXPECT_EQ(console->output, "Launching >>>\n");

  console->output.clear();
  console->terminal = true;
  pc::SetTextColor(7);
  pc::ClearScreen();
  pc::WriteLine("x");
  // The background set while the output was no terminal was remembered, hence 44; colour 7 has
  // replaced the blinking 143. The colours go out before the clear.
  EXPECT_EQ(console->output, "\x1b[0;37;44m\x1b[2J\x1b[Hx\n");
}

TEST_F(ConsoleTest, NoColourIsSentBeforeTheFirstColourCall) {
  console->terminal = true;
  pc::ClearScreen();
  pc::WriteLine("Mouse driver not installed, please load");
  EXPECT_EQ(console->output, "\x1b[2J\x1b[HMouse driver not installed, please load\n");
}

TEST_F(ConsoleTest, PipedKeysAnswerInOrder) {
  console->input = "yN";
  ASSERT_TRUE(pc::KeyAvailable());
  EXPECT_EQ(pc::ReadKeyChar(), 'y');
  EXPECT_EQ(pc::ReadKeyChar(), 'N');
}

TEST_F(ConsoleTest, BreakWritesCaretCAndEndsWith255) {
  console->input = "ab\x03zz";
  EXPECT_EQ(pc::ReadKeyChar(), 'a');
  // Only the break can leave this loop: b is read, byte 3 ends the program, and zz stays unread.
  EXPECT_EQ(ExitCodeOf([] {
              for (;;) pc::ReadKeyChar();
            }),
            255);
  EXPECT_EQ(console->output, "^C\n");
}

TEST_F(ConsoleTest, AWaitAtTheEndOfInputEndsAsABreak) {
  console->input = "k";
  // A flush of typed-ahead keys at the end of input is no wait...
  for (int round = 0; round < 15; ++round) {
    if (pc::KeyAvailable()) pc::ReadKeyChar();
  }
  // ...but waiting on for a key that cannot come ends the program.
  EXPECT_EQ(ExitCodeOf([] {
              // A KeyAvailable that returned false for ever at the end of input would hang here,
              // so the polling itself has to lead to the break.
              while (!pc::KeyAvailable()) {
              }
              pc::ReadKeyChar();
            }),
            255);
}

TEST_F(ConsoleTest, WithGraphicsOnKeysComeFromTheDevice) {
  StartGraphics();
  // The c waiting on the console must be passed over: with graphics on, d is read from the device,
  // and a break key there also ends with 255.
  console->input = "c";
  device.Keys({'d', pc::kBreakKey});
  ASSERT_TRUE(pc::KeyAvailable());
  EXPECT_EQ(pc::ReadKeyChar(), 'd');
  EXPECT_EQ(ExitCodeOf([] { pc::ReadKeyChar(); }), 255);
}

}  // namespace
}  // namespace kvytest
