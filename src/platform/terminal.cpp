/*
 * Translates both ways between DOS bytes and a UTF-8 terminal. One table, kUpperHalf, serves both
 * directions: DosToUtf8 indexes it by byte, FeedUtf8 searches it by code point. Input goes through
 * Feed, which holds an unfinished escape sequence in partial_ and an unfinished character in
 * utf8_, and queues finished codes for Take. The caller supplies the clock: without a Timeout
 * call, a lone Escape waits for the next byte. Raw mode rests on g_saved and g_raw, shared by
 * EnterRawMode, RestoreTerminal and the signal handler.
 */
#include "platform/terminal.h"

#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <cstdlib>

#include "platform/ascii.h"

namespace pc {
namespace {

// Unicode code points of the DOS character set's upper half, 128-255.
constexpr std::array<std::uint16_t, 128> kUpperHalf = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7, 0x00EA, 0x00EB, 0x00E8, 0x00EF,
    0x00EE, 0x00EC, 0x00C4, 0x00C5, 0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,
    0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192, 0x00E1, 0x00ED, 0x00F3, 0x00FA,
    0x00F1, 0x00D1, 0x00AA, 0x00BA, 0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556, 0x2555, 0x2563, 0x2551, 0x2557,
    0x255D, 0x255C, 0x255B, 0x2510, 0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567, 0x2568, 0x2564, 0x2565, 0x2559,
    0x2558, 0x2552, 0x2553, 0x256B, 0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4, 0x03A6, 0x0398, 0x03A9, 0x03B4,
    0x221E, 0x03C6, 0x03B5, 0x2229, 0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248,
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0};

// Three bytes are enough because the table's code points fit in 16 bits; 0x2592 becomes E2 96 92.
void AppendUtf8(std::string& out, std::uint32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

// DOS colour numbers in ANSI order: DOS 1 is blue, ANSI 1 is red.
constexpr std::array<int, 8> kDosToAnsi = {0, 4, 2, 6, 1, 5, 3, 7};

// Scan codes of the keys terminals send as escape sequences.
struct Sequence {
  std::string_view bytes;  // after the Escape
  int scan;
};
// Terminals differ in what they send for one key, so several spellings share a scan code: Home is
// [H, OH, [1~ or [7~, each giving 71.
constexpr Sequence kSequences[] = {
    {"[A", 72},   {"[B", 80},   {"[C", 77},   {"[D", 75},    {"OA", 72},    {"OB", 80},
    {"OC", 77},   {"OD", 75},   {"[H", 71},   {"[F", 79},    {"OH", 71},    {"OF", 79},
    {"[1~", 71},  {"[4~", 79},  {"[7~", 71},  {"[8~", 79},   {"[2~", 82},   {"[3~", 83},
    {"[5~", 73},  {"[6~", 81},  {"OP", 59},   {"OQ", 60},    {"OR", 61},    {"OS", 62},
    {"[[A", 59},  {"[[B", 60},  {"[[C", 61},  {"[[D", 62},   {"[[E", 63},   {"[11~", 59},
    {"[12~", 60}, {"[13~", 61}, {"[14~", 62}, {"[15~", 63},  {"[17~", 64},  {"[18~", 65},
    {"[19~", 66}, {"[20~", 67}, {"[21~", 68}, {"[23~", 133}, {"[24~", 134}, {"[E", 76},
};

bool SequenceComplete(std::string_view s) {
  // ESC O x, or ESC [ ... ended by a letter or '~' ("[[" opens one more).
  if (s.empty()) return false;
  if (s[0] == 'O') return s.size() >= 2;
  if (s[0] != '[') return true;  // Escape followed by anything else
  if (s.size() < 2) return false;
  if (s == "[[") return false;
  const char last = s.back();
  // Digits and semicolons keep a sequence open: "[15~" is complete only at the tilde, "[1;5C" at
  // the C.
  return last == '~' || pc::IsAsciiLetter(last);
}

bool g_raw = false;
termios g_saved{};

// Puts the terminal back, then raises the signal again under its default action, so the process
// still ends the way that signal ends it.
void RestoreOnSignal(int sig) {
  if (g_raw) tcsetattr(STDIN_FILENO, TCSANOW, &g_saved);
  signal(sig, SIG_DFL);
  raise(sig);
}

}  // namespace

std::string DosToUtf8(std::string_view dos) {
  std::string out;
  out.reserve(dos.size());
  for (char c : dos) {
    const auto b = static_cast<unsigned char>(c);
    if (b < 0x80) {
      out += c;
    } else {
      AppendUtf8(out, kUpperHalf[b - 0x80]);
    }
  }
  return out;
}

std::string AnsiColours(int foreground, int background) {
  // The low four bits pick the colour, and 16 or more adds blinking: 143 on 1 gives 0;97;44;5,
  // where the leading 0 clears earlier attributes.
  const int fg = foreground & 15;
  char sequence[40];
  std::snprintf(sequence, sizeof sequence, "\x1b[0;%d;%d%sm",
                (fg >= 8 ? 90 : 30) + kDosToAnsi[fg & 7], 40 + kDosToAnsi[background & 7],
                foreground >= 16 ? ";5" : "");
  return sequence;
}

void KeyDecoder::Feed(std::uint8_t byte) {
  // Checked before everything else, so the break works on a pipe and in the middle of a sequence;
  // 0x100 cannot collide with a byte value.
  if (byte == 3) {
    partial_.clear();
    utf8_.clear();
    codes_.push_back(0x100);  // the break
    return;
  }
  if (!terminal_) {
    codes_.push_back(byte);
    return;
  }
  if (!partial_.empty()) {
    partial_ += static_cast<char>(byte);
    const std::string_view body = std::string_view(partial_).substr(1);
    // The longest sequence in kSequences has four bytes after the Escape, so this bound only stops
    // an endless one from collecting.
    if (body.size() > 8) {
      partial_.clear();  // not a sequence we know: drop it
    } else if (SequenceComplete(body)) {
      FinishSequence();
    }
    return;
  }
  if (byte == 27) {
    partial_.assign(1, '\x1b');
    return;
  }
  if (byte >= 0x80 || !utf8_.empty()) {
    FeedUtf8(byte);
    return;
  }
  codes_.push_back(byte == 127 ? 8 : byte);
}

void KeyDecoder::FinishSequence() {
  const std::string_view body = std::string_view(partial_).substr(1);
  for (const Sequence& s : kSequences) {
    if (s.bytes == body) {
      codes_.push_back(0);
      codes_.push_back(s.scan);
      partial_.clear();
      return;
    }
  }
  if (body.size() == 1 && body[0] != '[' && body[0] != 'O') {
    // Alt+key or Escape typed before another key: Escape, then the key.
    const auto next = static_cast<std::uint8_t>(body[0]);
    // body points into partial_, so the byte had to be copied before this. partial_ must be empty
    // when Feed runs, or the byte would join the old sequence. After Escape Escape, the second one
    // opens a new sequence.
    partial_.clear();
    codes_.push_back(27);
    Feed(next);
    return;
  }
  partial_.clear();  // an unknown sequence does nothing
}

void KeyDecoder::FeedUtf8(std::uint8_t byte) {
  utf8_ += static_cast<char>(byte);
  const auto lead = static_cast<unsigned char>(utf8_[0]);
  const std::size_t need = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
  if (utf8_.size() < need) return;
  std::uint32_t cp = 0;
  if (need == 1) {
    // Not in kUpperHalf, so the byte is consumed and nothing is typed.
    cp = 0xFFFD;  // a stray continuation byte
  } else {
    // Strips the length marker from the lead byte. For C3 A9, need is 2, the mask 0x1F leaves 3,
    // and the loop gives 0xE9, found at index 2 and queued as 130.
    cp = lead & (0x7F >> need);
    for (std::size_t i = 1; i < need; ++i) cp = (cp << 6) | (utf8_[i] & 0x3F);
  }
  utf8_.clear();
  for (std::size_t i = 0; i < kUpperHalf.size(); ++i) {
    if (kUpperHalf[i] == cp) {
      codes_.push_back(static_cast<int>(0x80 + i));
      return;
    }
  }
  // A character the DOS set does not have is not typed.
}

void KeyDecoder::Timeout() {
  if (partial_ == "\x1b") codes_.push_back(27);
  partial_.clear();
}

int KeyDecoder::Take() {
  // The queue must not be empty here; callers have to check Empty() first.
  const int code = codes_.front();
  codes_.pop_front();
  return code;
}

void KeyDecoder::Clear() {
  codes_.clear();
  partial_.clear();
  utf8_.clear();
}

void EnterRawMode() {
  if (g_raw || isatty(STDIN_FILENO) == 0) return;
  if (tcgetattr(STDIN_FILENO, &g_saved) != 0) return;
  termios raw = g_saved;
  // Input byte by byte, no echo, Ctrl-C as a byte; output processing stays on
  // so line ends still return the cursor.
  raw.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO | ISIG | IEXTEN));
  // With ICRNL off, Enter arrives as 13; with IXON off, Ctrl-S and Ctrl-Q arrive as bytes.
  raw.c_iflag &= static_cast<tcflag_t>(~(IXON | ICRNL | INLCR | ISTRIP | BRKINT));
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  if (tcsetattr(STDIN_FILENO, TCSANOW, &raw) != 0) return;
  // Set only once the new settings are accepted, so g_saved is filled whenever a restore acts on
  // it.
  g_raw = true;
  std::atexit(RestoreTerminal);
  for (int sig : {SIGTERM, SIGHUP, SIGQUIT, SIGABRT, SIGSEGV, SIGBUS, SIGFPE}) {
    signal(sig, RestoreOnSignal);
  }
}

void RestoreTerminal() {
  if (!g_raw) return;
  tcsetattr(STDIN_FILENO, TCSANOW, &g_saved);
  g_raw = false;
}

}  // namespace pc
