// Reading a batch file as DOS does: the file is opened afresh for every line
// and read from the offset where the previous line ended, so a batch file
// that is changed or removed while it runs is seen at once.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace kvydos {

// Longer lines are cut to this many characters; the rest up to the line end
// is skipped.
inline constexpr std::size_t kMaxLineLength = 8192;

struct BatchLine {
  enum class Status { kLine, kEnd, kMissing };
  Status status = Status::kEnd;
  std::string text;        // without its line end
  std::uint64_t next = 0;  // the offset of the following line
};

// A line ends at CR LF, LF or CR; a Ctrl-Z (26) ends the file.
BatchLine ReadBatchLine(const std::filesystem::path& file, std::uint64_t offset);

// The offset of the line after the first ":LABEL" line whose label matches;
// nothing when the file has none. `missing` is set when the file is gone.
std::optional<std::uint64_t> FindLabel(const std::filesystem::path& file, std::string_view label,
                                       bool& missing);

}  // namespace kvydos
