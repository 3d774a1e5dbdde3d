// Telling programs apart by their first bytes; see program_kind.h.
#include "shell/program_kind.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <optional>
#include <string>
#include <vector>

#include "platform/ascii.h"

namespace kvydos {
namespace {

constexpr std::size_t kMzFixedHeader = 0x1C;  // through the overlay number
constexpr std::size_t kMzRelocOffset = 0x18;  // 0x40 or more: a new header may follow
constexpr std::size_t kMzNewHeader = 0x3C;    // long: file offset of the new header
constexpr std::uint16_t kMzNewStyle = 0x40;
constexpr std::string_view kBatchExtension = ".BAT";

bool StartsWith(std::span<const std::uint8_t> head, std::string_view magic) {
  if (head.size() < magic.size()) return false;
  for (std::size_t i = 0; i < magic.size(); ++i) {
    if (head[i] != static_cast<std::uint8_t>(magic[i])) return false;
  }
  return true;
}

std::uint16_t Word(std::span<const std::uint8_t> head, std::size_t at) {
  return static_cast<std::uint16_t>(head[at] | (head[at + 1] << 8));
}

std::uint32_t Long(std::span<const std::uint8_t> head, std::size_t at) {
  return static_cast<std::uint32_t>(Word(head, at)) |
         (static_cast<std::uint32_t>(Word(head, at + 2)) << 16);
}

bool IsMz(std::span<const std::uint8_t> head) {
  return StartsWith(head, "MZ") || StartsWith(head, "ZM");
}

// The offset of the new header an MZ header announces, if it announces one.
std::optional<std::uint32_t> NewHeaderOffset(std::span<const std::uint8_t> head) {
  if (head.size() < kMzNewHeader + 4 || Word(head, kMzRelocOffset) < kMzNewStyle) {
    return std::nullopt;
  }
  return Long(head, kMzNewHeader);
}

bool IsWindowsSignature(std::span<const std::uint8_t> signature) {
  return StartsWith(signature, "PE") || StartsWith(signature, "NE");
}

// The kind an MZ file has once its new header's signature (if any) is known.
FileKind MzKind(std::span<const std::uint8_t> signature) {
  return IsWindowsSignature(signature) ? FileKind::kWindowsProgram : FileKind::kDosProgram;
}

bool IsDosExtension(std::string_view ext) {
  return ext == ".COM" || ext == ".EXE";
}

bool IsExecutable(int fd) {
  if (::faccessat(fd, "", X_OK, AT_EMPTY_PATH) == 0) return true;
  if (errno != EINVAL && errno != ENOSYS) return false;
  // Without faccessat2 the mode bits decide.
  struct stat st {};
  return ::fstat(fd, &st) == 0 && (st.st_mode & (S_IXUSR | S_IXGRP | S_IXOTH)) != 0;
}

}  // namespace

FileKind ClassifyProgram(std::string_view upper_extension, std::span<const std::uint8_t> head,
                         bool executable) {
  if (upper_extension == kBatchExtension) return FileKind::kBatch;
  if (StartsWith(head,
                 "\x7f"
                 "ELF") ||
      StartsWith(head, "#!")) {
    return executable ? FileKind::kHostProgram : FileKind::kNotProgram;
  }
  if (!IsDosExtension(upper_extension)) return FileKind::kNotProgram;
  if (IsMz(head)) {
    if (head.size() < kMzFixedHeader) return FileKind::kNotProgram;
    std::optional<std::uint32_t> at = NewHeaderOffset(head);
    if (!at || *at > head.size() || head.size() - *at < 2) return FileKind::kDosProgram;
    return MzKind(head.subspan(*at, 2));
  }
  if (upper_extension == ".COM" && !head.empty()) return FileKind::kDosProgram;
  return FileKind::kNotProgram;
}

std::string UpperExtension(std::string_view path) {
  const std::size_t slash = path.find_last_of("\\:/");
  const std::string_view last = slash == std::string_view::npos ? path : path.substr(slash + 1);
  const std::size_t dot = last.find_last_of('.');
  return dot == std::string_view::npos ? std::string() : pc::UpperAscii(last.substr(dot));
}

FileKind ClassifyProgramFile(int fd, std::string_view upper_extension) {
  // What a batch file holds and its mode bits do not matter.
  if (upper_extension == kBatchExtension) return FileKind::kBatch;
  std::vector<std::uint8_t> head(kProgramHeadSize);
  std::size_t got = 0;
  while (got < head.size()) {
    ssize_t n = ::pread(fd, head.data() + got, head.size() - got, static_cast<off_t>(got));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return FileKind::kNotProgram;
    if (n == 0) break;
    got += static_cast<std::size_t>(n);
  }
  head.resize(got);
  FileKind kind = ClassifyProgram(upper_extension, head, IsExecutable(fd));
  if (kind != FileKind::kDosProgram || !IsMz(head)) return kind;
  // A new header beyond the head: read its signature where it lies.
  std::optional<std::uint32_t> at = NewHeaderOffset(head);
  if (!at || *at + std::size_t{2} <= head.size()) return kind;
  std::array<std::uint8_t, 2> signature{};
  ssize_t n;
  do {
    n = ::pread(fd, signature.data(), signature.size(), static_cast<off_t>(*at));
  } while (n < 0 && errno == EINTR);
  if (n != static_cast<ssize_t>(signature.size())) return kind;
  return MzKind(signature);
}

}  // namespace kvydos
