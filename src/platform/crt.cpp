#include "platform/crt.h"

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <thread>

#include "platform/graph.h"
#include "platform/internal.h"
#include "platform/machine.h"
#include "platform/terminal.h"

namespace pc {
namespace {

class StdIo : public ConsoleIo {
 public:
  bool IsTerminal() override { return isatty(STDOUT_FILENO) != 0; }
  bool InputIsTerminal() override { return isatty(STDIN_FILENO) != 0; }
  void WriteBytes(std::string_view bytes) override {
    while (!bytes.empty()) {
      const ssize_t n = write(STDOUT_FILENO, bytes.data(), bytes.size());
      if (n <= 0) return;  // a closed output loses the text, nothing more
      bytes.remove_prefix(static_cast<std::size_t>(n));
    }
  }
  int ReadByte(int wait_ms) override {
    if (next_ < end_) return buffer_[next_++];
    if (at_end_) return -2;
    pollfd pfd{STDIN_FILENO, POLLIN, 0};
    if (poll(&pfd, 1, wait_ms) <= 0) return -1;
    const ssize_t n = read(STDIN_FILENO, buffer_, sizeof buffer_);
    if (n < 0) return -1;
    if (n == 0) {
      at_end_ = true;
      return -2;
    }
    next_ = 0;
    end_ = static_cast<std::size_t>(n);
    return buffer_[next_++];
  }

 private:
  unsigned char buffer_[256] = {};
  std::size_t next_ = 0, end_ = 0;
  bool at_end_ = false;
};

// How many empty polls at the end of input pass before a wait for a key is
// taken as one that cannot be answered. A flush of typed-ahead keys polls 15
// times; a wait polls on and on.
constexpr int kPollsBeforeEndIsBreak = 64;
// The longest pause inside one empty poll of the console input.
constexpr int kMaxIdleWaitMs = 10;

struct ConsoleState {
  std::unique_ptr<ConsoleIo> io;
  std::unique_ptr<KeyDecoder> decoder;
  bool at_end = false;
  int empty_polls_at_end = 0;
  int idle_polls = 0;
  int foreground = -1;  // -1: not set yet, the terminal's own colours
  int background = 0;
  bool colours_sent = true;
};
ConsoleState g;

KeyDecoder& Decoder() {
  if (!g.decoder) {
    const bool terminal = TheConsoleIo().InputIsTerminal();
    g.decoder = std::make_unique<KeyDecoder>(terminal);
    if (terminal) EnterRawMode();
  }
  return *g.decoder;
}

// Reads what input is there now (waiting at most `wait_ms` for the first
// byte) into the decoder.
void PollInput(int wait_ms) {
  KeyDecoder& decoder = Decoder();
  ConsoleIo& io = TheConsoleIo();
  int byte = io.ReadByte(wait_ms);
  while (byte >= 0) {
    decoder.Feed(static_cast<std::uint8_t>(byte));
    byte = io.ReadByte(decoder.Waiting() ? 30 : 0);
  }
  if (byte == -2) g.at_end = true;
  if (decoder.Waiting()) decoder.Timeout();
}

bool TextKeyAvailable() {
  KeyDecoder& decoder = Decoder();
  if (decoder.Empty() && !g.at_end) {
    // Nothing waiting: look without pausing first, then pause a little longer
    // at each empty poll, so a program polling for a key does not spin.
    const int wait = std::min(g.idle_polls / 8, kMaxIdleWaitMs);
    PollInput(wait);
  }
  if (!decoder.Empty()) {
    g.idle_polls = 0;
    g.empty_polls_at_end = 0;
    return true;
  }
  ++g.idle_polls;
  if (g.at_end) return ++g.empty_polls_at_end > kPollsBeforeEndIsBreak;
  return false;
}

void SendColours() {
  if (g.colours_sent || g.foreground < 0) return;
  g.colours_sent = true;
  if (TheConsoleIo().IsTerminal()) {
    TheConsoleIo().WriteBytes(AnsiColours(g.foreground, g.background));
  }
}

}  // namespace

ConsoleIo& TheConsoleIo() {
  if (!g.io) g.io = std::make_unique<StdIo>();
  return *g.io;
}

void UseConsoleIo(std::unique_ptr<ConsoleIo> io) {
  g.io = std::move(io);
  g.decoder.reset();
}

bool KeyAvailable() {
  if (GraphicsOn()) return TheDevice().KeyAvailable();
  return TextKeyAvailable();
}

int ReadKeyChar() {
  int code = 0;
  if (GraphicsOn()) {
    while (!TheDevice().KeyAvailable()) {
    }
    code = TheDevice().ReadKey();
  } else {
    while (!TextKeyAvailable()) {
    }
    KeyDecoder& decoder = Decoder();
    code = decoder.Empty() ? kBreakKey : decoder.Take();
  }
  if (code == kBreakKey) BreakExit();
  return code;
}

void BreakExit() {
  if (g.decoder) g.decoder->Clear();
  if (HasDevice() && GraphicsOn()) {
    while (TheDevice().KeyAvailable()) TheDevice().ReadKey();
  }
  TheConsoleIo().WriteBytes("^C\n");
  ExitProgram(255);
}

void ClearScreen() {
  if (!TheConsoleIo().IsTerminal()) return;
  g.colours_sent = false;
  SendColours();
  TheConsoleIo().WriteBytes("\x1b[2J\x1b[H");
}

void SetTextColor(int color) {
  g.foreground = color & 0xFF;
  g.colours_sent = false;
}

void SetTextBackground(int color) {
  g.background = color & 7;
  if (g.foreground < 0) g.foreground = 7;
  g.colours_sent = false;
}

void Write(std::string_view text) {
  SendColours();
  TheConsoleIo().WriteBytes(DosToUtf8(text));
}

void WriteLine(std::string_view text) {
  Write(text);
  TheConsoleIo().WriteBytes("\n");
}

void SpeakerTone(int hz) {
  if (HasDevice()) TheDevice().ToneOn(hz);
}

void SpeakerOff() {
  if (HasDevice()) TheDevice().ToneOff();
}

void DelayMs(int ms) {
  if (HasDevice()) {
    TheDevice().SleepMs(ms);
  } else {
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
  }
}

ClockTime TimeOfDay() {
  if (HasDevice()) return TheDevice().TimeOfDay();
  const auto now = std::chrono::system_clock::now();
  const std::time_t t = std::chrono::system_clock::to_time_t(now);
  std::tm local{};
  localtime_r(&t, &local);
  const auto ms =
      std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000;
  return {local.tm_hour, local.tm_min, local.tm_sec, static_cast<int>(ms / 10)};
}

namespace internal {
void ResetConsole() {
  g.decoder.reset();
  g.at_end = false;
  g.empty_polls_at_end = 0;
  g.idle_polls = 0;
  g.foreground = -1;
  g.background = 0;
  g.colours_sent = true;
}
}  // namespace internal

}  // namespace pc
