// The text terminal under the console: the DOS character set written as
// UTF-8, colours as ANSI sequences, key bytes from a raw-mode terminal decoded
// into DOS key codes (0 + scan code for keys without a character), and the
// terminal's raw mode with its restoration at every exit.
#pragma once

#include <cstdint>
#include <deque>
#include <string>
#include <string_view>

namespace pc {

// Bytes of the DOS character set as UTF-8; 0-127 stay as they are.
std::string DosToUtf8(std::string_view dos);

// The ANSI select-graphic-rendition sequence for a DOS text colour (0-15,
// 16 and above blinking) on a background (0-7).
std::string AnsiColours(int foreground, int background);

// Turns input bytes into DOS key codes. From a terminal, escape sequences of
// cursor and function keys become 0 + scan code, Backspace (127) becomes 8,
// Ctrl-C the break, and UTF-8 characters their DOS character where it has
// one. From a pipe, bytes pass as they come (Ctrl-C is still the break).
class KeyDecoder {
 public:
  explicit KeyDecoder(bool terminal) : terminal_(terminal) {}
  void Feed(std::uint8_t byte);
  // No further byte came in time: a lone Escape is the Escape key, and an
  // unfinished sequence is dropped.
  void Timeout();
  bool Waiting() const { return !partial_.empty(); }
  bool Empty() const { return codes_.empty(); }
  int Take();
  void Clear();

 private:
  void FinishSequence();
  void FeedUtf8(std::uint8_t byte);

  bool terminal_;
  std::string partial_;  // an escape sequence being read
  std::string utf8_;     // a UTF-8 character being read
  std::deque<int> codes_;
};

// Raw mode of the terminal on standard input: bytes one by one, no echo,
// Ctrl-C as a byte. Entered on demand, restored at exit, on the fatal signals
// and by Restore().
void EnterRawMode();
void RestoreTerminal();

}  // namespace pc
