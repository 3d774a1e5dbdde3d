// The console: text mode on the terminal the program was started from, the
// keyboard, the speaker, pauses and the time of day. While graphics are on,
// keys come from the device; in text mode from standard input (raw mode on a
// terminal, bytes as they come from a pipe). At the end of input a wait for a
// key cannot be answered and ends the program as a break does.
#pragma once

#include <memory>
#include <string_view>

#include "platform/device.h"

namespace pc {

bool KeyAvailable();
// Waits for a key and gives its code 0-255; a key without a character gives 0
// and, at the next call, its scan code. A pending break ends the program
// here: pending keys dropped, "^C" and a line end written, exit code 255.
int ReadKeyChar();

void ClearScreen();
// A value of 16 or more is the colour of its low four bits, blinking.
void SetTextColor(int color);
// The low three bits.
void SetTextBackground(int color);
// Text in the DOS character set, written at the cursor in the current colours.
void Write(std::string_view text);
void WriteLine(std::string_view text = {});

void SpeakerTone(int hz);
void SpeakerOff();
void DelayMs(int ms);
ClockTime TimeOfDay();

// Where text-mode output goes and text-mode keys come from. The default is
// the process's standard output and standard input; tests plug in their own.
class ConsoleIo {
 public:
  virtual ~ConsoleIo() = default;
  // True when output goes to a terminal (colours as ANSI sequences then).
  virtual bool IsTerminal() = 0;
  // True when input comes from a terminal (raw mode and key sequences then).
  virtual bool InputIsTerminal() { return false; }
  virtual void WriteBytes(std::string_view bytes) = 0;
  // The next input byte; -1 when none is waiting now (after at most
  // `wait_ms`), -2 at the end of input.
  virtual int ReadByte(int wait_ms) = 0;
};
void UseConsoleIo(std::unique_ptr<ConsoleIo> io);
ConsoleIo& TheConsoleIo();

}  // namespace pc
