/*
 * Reads single lines from a given offset of a batch file. LineReader buffers up to 512 bytes,
 * while pos_ counts just the bytes consumed, so a line can report where the next one begins.
 * ReadBatchLine makes a new reader per call; FindLabel keeps one and scans from the top of the
 * file, so it also finds labels above the line being run.
 */
#include "shell/batch_file.h"

#include <unistd.h>

#include <cerrno>

#include "shell/line_parser.h"

namespace kvydos {
namespace {

// Sequential lines from an open file, from a given offset.
class LineReader {
 public:
  LineReader(int fd, std::uint64_t offset) : fd_(fd), pos_(offset) {}

  BatchLine Next() {
    BatchLine line;
    int c = Get();
    if (c < 0 || c == kEndOfFile) {
      line.status = BatchLine::Status::kEnd;
      line.next = pos_;
      return line;
    }
    line.status = BatchLine::Status::kLine;
    while (c >= 0 && c != '\n' && c != '\r' && c != kEndOfFile) {
      if (line.text.size() < kMaxLineLength) line.text += static_cast<char>(c);
      c = Get();
    }
    // CR LF counts as one line end: "a", CR, LF at offset 0 gives next = 3.
    if (c == '\r' && Peek() == '\n') Get();
    if (c == kEndOfFile) Unget();  // the next read sees the end again
    line.next = pos_;
    return line;
  }

 private:
  int Peek() {
    if (used_ == have_ && !Fill()) return -1;
    return static_cast<unsigned char>(buffer_[used_]);
  }
  int Get() {
    int c = Peek();
    if (c >= 0) {
      ++used_;
      ++pos_;
    }
    return c;
  }
  // Valid only right after a Get that returned a byte, when used_ is at least 1.
  void Unget() {
    --used_;
    --pos_;
  }
  bool Fill() {
    ssize_t n;
    do {
      n = ::pread(fd_, buffer_, sizeof buffer_, static_cast<off_t>(pos_));
    } while (n < 0 && errno == EINTR);
    // A read error is treated the same as the end of the file.
    if (n <= 0) return false;
    have_ = static_cast<std::size_t>(n);
    used_ = 0;
    return true;
  }

  int fd_;
  std::uint64_t pos_;
  char buffer_[512];
  std::size_t have_ = 0;
  std::size_t used_ = 0;
};

}  // namespace

BatchLine ReadBatchLine(int fd, std::uint64_t offset) {
  LineReader reader(fd, offset);
  return reader.Next();
}

std::optional<std::uint64_t> FindLabel(int fd, std::string_view label) {
  LineReader reader(fd, 0);
  for (;;) {
    BatchLine line = reader.Next();
    if (line.status != BatchLine::Status::kLine) return std::nullopt;
    ParsedLine parsed = ParseLine(line.text);
    if (parsed.verb == Verb::kLabel && SameLabel(parsed.word, label)) return line.next;
  }
}

}  // namespace kvydos
