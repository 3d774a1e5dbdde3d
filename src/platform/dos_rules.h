// The pure rules of the DOS services that are not about names: entry
// attributes from host facts, which entries a search mask admits, DOS error
// numbers for host errors, and the place and text of the run-time error report.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dos.h"

namespace pc::dosrules {

// Who the program runs as.
struct UserIdentity {
  unsigned uid = 0;
  unsigned gid = 0;
  std::vector<unsigned> groups;  // supplementary groups
};

// Whether the user may write an entry, decided from its permission bits alone:
// the owner's bit for its owner, the group's bit for a member of its group,
// else the others' bit. The superuser, whom the host lets write everything,
// may write an entry when any of the three write bits is set, so a file
// without any write bit is read-only for every user.
bool UserMayWrite(unsigned mode, unsigned owner, unsigned group, const UserIdentity& user);

// Folder 16; file 32, or 1 when the user may not write it; 2 added for a name
// that starts with a dot.
std::uint8_t EntryAttributes(bool is_folder, bool writable, std::string_view host_name);

// Whether a search with `mask` finds an entry: hidden, system, volume-label
// and folder entries only when the mask has their bits; read-only and
// archive entries always.
bool MaskAdmits(std::uint8_t entry_attr, std::uint8_t mask);

// One item of a "C=/home/me;D=/;*=C" list: its letter in upper case (any
// other character as given) and the text after the '='.
struct LetterItem {
  char letter = 0;
  std::string_view value;
};
// The items of such a list, in order; an item shorter than three characters
// or without '=' in second place is skipped. Views into `text`.
std::vector<LetterItem> SplitLetterList(std::string_view text);

// What a host call was doing when it failed; a device fault reads as the
// matching critical error.
enum class HostCall { kOpen, kRead, kWrite, kOther };
DosError DosErrorFromErrno(int error_number, HostCall call);

// "SSSS:OOOO": the segment names the source file (a hash of its base name),
// the offset its line, both in upper-case hex.
std::string ErrorPlace(std::string_view file_name, std::uint32_t line);
// "Runtime error 002 at SSSS:OOOO." without the line end.
std::string ReportLine(DosError error, std::string_view file_name, std::uint32_t line);

}  // namespace pc::dosrules
