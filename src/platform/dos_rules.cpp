/*
 * Stateless conversions from what the host reports to what a DOS program expects. For a host
 * entry, a search runs the first three in order: the write permission goes into the attribute
 * byte, and the mask then admits or refuses that byte. The error functions work separately: one
 * maps errno by the kind of call, and ReportLine puts its number in front of the place that
 * ErrorPlace computes.
 */
#include "platform/dos_rules.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>

#include "platform/ascii.h"

namespace pc::dosrules {

bool UserMayWrite(unsigned mode, unsigned owner, unsigned group, const UserIdentity& user) {
  if (user.uid == 0) return (mode & (S_IWUSR | S_IWGRP | S_IWOTH)) != 0;
  // The first class that fits decides alone: with mode 0466 the owner is refused although group
  // and others may write.
  if (user.uid == owner) return (mode & S_IWUSR) != 0;
  const bool member = user.gid == group ||
                      std::find(user.groups.begin(), user.groups.end(), group) != user.groups.end();
  if (member) return (mode & S_IWGRP) != 0;
  return (mode & S_IWOTH) != 0;
}

std::uint8_t EntryAttributes(bool is_folder, bool writable, std::string_view host_name) {
  std::uint8_t a = is_folder ? attr::kDirectory : (writable ? attr::kArchive : attr::kReadOnly);
  // The bit joins the others, so a read-only ".profile" gets 1 + 2 = 3.
  if (!host_name.empty() && host_name.front() == '.') a |= attr::kHidden;
  return a;
}

bool MaskAdmits(std::uint8_t entry_attr, std::uint8_t mask) {
  constexpr std::uint8_t kAsked = attr::kHidden | attr::kSystem | attr::kVolume | attr::kDirectory;
  // What is left are bits the entry has and the mask lacks: a hidden file, 32 + 2, leaves 2 under
  // mask 0 and is refused, but leaves 0 under mask 2.
  return (entry_attr & kAsked & ~mask) == 0;
}

std::vector<LetterItem> SplitLetterList(std::string_view text) {
  std::vector<LetterItem> items;
  while (!text.empty()) {
    const std::size_t end = text.find(';');
    const std::string_view item = text.substr(0, end);
    // Advance before the length test, or a skipped item would be read again forever.
    text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
    if (item.size() < 3 || item[1] != '=') continue;
    items.push_back({UpperAscii(item[0]), item.substr(2)});
  }
  return items;
}

DosError DosErrorFromErrno(int error_number, HostCall call) {
  switch (error_number) {
    case 0:
      return DosError::kOk;
    case ENOENT:
      return DosError::kFileNotFound;
    case ENOTDIR:
    case ENAMETOOLONG:
    case ELOOP:
      return DosError::kPathNotFound;
    case EMFILE:
    case ENFILE:
      return DosError::kTooManyOpenFiles;
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR:
    case EEXIST:
    case ENOTEMPTY:
    case ETXTBSY:
    case EBUSY:
      return DosError::kAccessDenied;
    case EBADF:
      return DosError::kInvalidHandle;
    case EXDEV:
      return DosError::kNotSameDevice;
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
      // Running out of space is a write fault only while writing; any other call, such as an open,
      // reports access denied.
      return call == HostCall::kWrite ? DosError::kWriteFault : DosError::kAccessDenied;
    case ENXIO:
    case ENODEV:
    case ENOMEDIUM:
    case ENOTCONN:
    case ESTALE:
    case ETIMEDOUT:
      return DosError::kDriveNotReady;
    case EIO:
      if (call == HostCall::kRead) return DosError::kDiskReadFault;
      if (call == HostCall::kWrite) return DosError::kDiskWriteFault;
      return DosError::kGeneralFailure;
    default:
      return DosError::kGeneralFailure;
  }
}

std::string ErrorPlace(std::string_view file_name, std::uint32_t line) {
  const std::size_t slash = file_name.find_last_of("/\\");
  if (slash != std::string_view::npos) file_name.remove_prefix(slash + 1);
  std::uint32_t hash = 2166136261u;  // FNV-1a
  for (const char c : file_name) {
    // Without the cast, a byte above 127 would sign-extend where char is signed and change the
    // hash.
    hash ^= static_cast<unsigned char>(c);
    hash *= 16777619u;
  }
  const unsigned segment = (hash ^ (hash >> 16)) & 0xFFFFu;
  char text[16];
  std::snprintf(text, sizeof text, "%04X:%04X", segment, static_cast<unsigned>(line & 0xFFFFu));
  return text;
}

std::string ReportLine(DosError error, std::string_view file_name, std::uint32_t line) {
  char number[8];
  // The remainder keeps the number to three digits, so it fits the buffer.
  std::snprintf(number, sizeof number, "%03u", static_cast<unsigned>(error) % 1000u);
  return std::string("Runtime error ") + number + " at " + ErrorPlace(file_name, line) + ".";
}

}  // namespace pc::dosrules
