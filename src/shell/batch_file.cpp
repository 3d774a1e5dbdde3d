#include "shell/batch_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "shell/line_parser.h"

namespace kvydos {
namespace {

constexpr char kEndOfFile = 26;

// Sequential lines from an open file.
class LineReader {
 public:
  explicit LineReader(const std::filesystem::path& file) {
    fd_ = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd_ < 0) return;
    struct stat st {};
    if (::fstat(fd_, &st) != 0 || !S_ISREG(st.st_mode)) {
      ::close(fd_);
      fd_ = -1;
    }
  }
  ~LineReader() {
    if (fd_ >= 0) ::close(fd_);
  }
  LineReader(const LineReader&) = delete;
  LineReader& operator=(const LineReader&) = delete;

  bool open() const { return fd_ >= 0; }

  bool Seek(std::uint64_t offset) {
    if (::lseek(fd_, static_cast<off_t>(offset), SEEK_SET) < 0) return false;
    pos_ = offset;
    have_ = used_ = 0;
    return true;
  }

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
  void Unget() {
    --used_;
    --pos_;
  }
  bool Fill() {
    ssize_t n = ::read(fd_, buffer_, sizeof buffer_);
    if (n <= 0) return false;
    have_ = static_cast<std::size_t>(n);
    used_ = 0;
    return true;
  }

  int fd_ = -1;
  std::uint64_t pos_ = 0;
  char buffer_[512];
  std::size_t have_ = 0;
  std::size_t used_ = 0;
};

}  // namespace

BatchLine ReadBatchLine(const std::filesystem::path& file, std::uint64_t offset) {
  LineReader reader(file);
  BatchLine line;
  if (!reader.open()) {
    line.status = BatchLine::Status::kMissing;
    return line;
  }
  if (!reader.Seek(offset)) {
    line.status = BatchLine::Status::kEnd;
    line.next = offset;
    return line;
  }
  return reader.Next();
}

std::optional<std::uint64_t> FindLabel(const std::filesystem::path& file, std::string_view label,
                                       bool& missing) {
  LineReader reader(file);
  missing = !reader.open();
  if (missing || !reader.Seek(0)) return std::nullopt;
  for (;;) {
    BatchLine line = reader.Next();
    if (line.status != BatchLine::Status::kLine) return std::nullopt;
    ParsedLine parsed = ParseLine(line.text);
    if (parsed.verb == Verb::kLabel && SameLabel(parsed.word, label)) return line.next;
  }
}

}  // namespace kvydos
