// Placeholder console: plain output, keys from the device while graphics are
// on and from the console input otherwise.
#include "platform/crt.h"

#include <unistd.h>

#include <cstdio>

#include "platform/graph.h"
#include "platform/internal.h"
#include "platform/machine.h"

namespace pc {
namespace {

class StdIo : public ConsoleIo {
 public:
  bool IsTerminal() override { return isatty(STDOUT_FILENO) != 0; }
  void WriteBytes(std::string_view bytes) override {
    std::fwrite(bytes.data(), 1, bytes.size(), stdout);
  }
  int ReadByte(int) override {
    unsigned char c = 0;
    const ssize_t n = read(STDIN_FILENO, &c, 1);
    if (n == 1) return c;
    return -2;
  }
};

std::unique_ptr<ConsoleIo> g_io;
int g_pending = -1;  // a byte read ahead by KeyAvailable

}  // namespace

ConsoleIo& TheConsoleIo() {
  if (!g_io) g_io = std::make_unique<StdIo>();
  return *g_io;
}
void UseConsoleIo(std::unique_ptr<ConsoleIo> io) { g_io = std::move(io); }

bool KeyAvailable() {
  if (GraphicsOn()) return TheDevice().KeyAvailable();
  if (g_pending == -1) g_pending = TheConsoleIo().ReadByte(0);
  return g_pending != -1;
}

int ReadKeyChar() {
  int code = -1;
  if (GraphicsOn()) {
    while (!TheDevice().KeyAvailable()) {
    }
    code = TheDevice().ReadKey();
  } else {
    while (g_pending == -1) g_pending = TheConsoleIo().ReadByte(10);
    code = g_pending;
    g_pending = -1;
    if (code == -2 || code == 3) code = kBreakKey;
  }
  if (code == kBreakKey) BreakExit();
  return code;
}

void ClearScreen() {}
void SetTextColor(int) {}
void SetTextBackground(int) {}
void Write(std::string_view text) { TheConsoleIo().WriteBytes(text); }
void WriteLine(std::string_view text) {
  Write(text);
  Write("\n");
}

void SpeakerTone(int hz) { TheDevice().ToneOn(hz); }
void SpeakerOff() { TheDevice().ToneOff(); }
void DelayMs(int ms) { TheDevice().SleepMs(ms); }
ClockTime TimeOfDay() { return TheDevice().TimeOfDay(); }

void BreakExit() {
  WriteLine("^C");
  ExitProgram(255);
}

namespace internal {
void ResetConsole() { g_pending = -1; }
}  // namespace internal

}  // namespace pc
