// Reading a batch file as DOS does: the caller opens the file afresh for
// every line and it is read from the offset where the previous line ended, so
// a batch file that is changed or removed while it runs is seen at once.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kvydos {

// Longer lines are cut to this many characters; the rest up to the line end
// is skipped.
inline constexpr std::size_t kMaxLineLength = 8192;

// Ctrl-Z: where a DOS text file ends, whatever follows it.
inline constexpr char kEndOfFile = 26;

struct BatchLine {
  enum class Status { kLine, kEnd, kMissing };
  Status status = Status::kEnd;
  std::string text;        // without its line end
  std::uint64_t next = 0;  // the offset of the following line
};

// The line at `offset` of the open file `fd` (read with pread, so the file's
// own offset does not matter). A line ends at CR LF, LF or CR; a kEndOfFile
// ends the file. Never kMissing: that is for the caller that found no file.
BatchLine ReadBatchLine(int fd, std::uint64_t offset);

// The offset of the line after the first ":LABEL" line whose label matches;
// nothing when the file has none.
std::optional<std::uint64_t> FindLabel(int fd, std::string_view label);

}  // namespace kvydos
