// Attributes, search masks, DOS error numbers and the run-time error report.
#include "platform/dos_rules.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <ostream>
#include <regex>
#include <string>

namespace kvytest {
namespace {

using namespace pc::dosrules;
using pc::DosError;

// The file belongs to uid 1000 and gid 1000, and exactly one digit of the mode decides: the
// owner's, else the group's, else the last. Mode 0464 refuses the owner because the first digit is
// 4, even though the group digit has the write bit. `member` counts as group only through the 1000
// in its list {50, 1000}, so 0664 admits it and 0646 would not.
TEST(AttributeTest, WritePermissionByWhoAsks) {
  const UserIdentity owner{1000, 1000, {}};
  const UserIdentity member{2000, 2000, {50, 1000}};
  const UserIdentity other{3000, 3000, {}};
  const UserIdentity root{0, 0, {}};
  struct Case {
    unsigned mode;
    // A reference to one of the identities above, so those locals must stay in scope as long as
    // the table is used.
    const UserIdentity& user;
    bool writable;
  };
  const Case
      cases[] =
          {
              {0644, owner, true},  {0444, owner, false},  {0464, owner, false},  // owner bit only
              {0664, member, true}, {0644, member, false}, {0646, other, true},
              {0664, other, false}, {0200, root, true},    {0002, root, true},
              {0555, root, false},  // no write bit at all: read-only even for the superuser
          };
  for (const Case& c : cases) {
    // std::oct stays in force on the stream, so std::dec has to come back before the uid is
    // printed.
    EXPECT_EQ(UserMayWrite(c.mode, 1000, 1000, c.user), c.writable)
        << std::oct << c.mode << " uid " << std::dec << c.user.uid;
  }
}

struct LetterListCase {
  const char* text;
  std::string items;  // "letter=value|..." as split
  // The quotes keep the empty input visible in a failure message.
  friend std::ostream& operator<<(std::ostream& out, const LetterListCase& c) {
    return out << '"' << c.text << '"';
  }
};

TEST(LetterListTest, SplitsLettersFromValues) {
  const LetterListCase cases[] = {
      {"", ""},
      {"C=/", "C=/"},
      {"c=/home/me;D=/;*=C", "C=/home/me|D=/|*=C"},
      {"C=/a=b;;D=/x", "C=/a=b|D=/x"},         // only the first '=' splits; empty items go
      {"C=;X;CD=/;C/=x;E=\\KVY;", "E=\\KVY"},  // too short or no '=' in second place
      {"1=x;z=\\", "1=x|Z=\\"},                // any character as a key; letters upper case
  };
  for (const LetterListCase& c : cases) {
    std::string got;
    // The items are joined back into one string, so their order, letters and values are checked in
    // one comparison. The '|' goes before every item but the first, which lets an empty list give
    // "".
    for (const LetterItem& item : SplitLetterList(c.text)) {
      if (!got.empty()) got += '|';
      got += item.letter;
      got += '=';
      got += item.value;
    }
    EXPECT_EQ(got, c.items) << c;
  }
}

// The arguments are folder, writable and name. The result is a sum: 16 for a folder, 2 for a
// leading dot, and for a file either 32 when writable or 1 when not. A writable .profile gives 32
// + 2 = 34, a read-only one 1 + 2 = 3.
TEST(AttributeTest, EntryAttributes) {
  EXPECT_EQ(EntryAttributes(true, true, "GAMES"), 16);
  EXPECT_EQ(EntryAttributes(true, false, "GAMES"), 16);  // folders carry no read-only bit
  EXPECT_EQ(EntryAttributes(true, true, ".git"), 18);
  EXPECT_EQ(EntryAttributes(false, true, "kvy20.dat"), 32);
  EXPECT_EQ(EntryAttributes(false, false, "kvy20.dat"), 1);
  EXPECT_EQ(EntryAttributes(false, true, ".profile"), 34);
  EXPECT_EQ(EntryAttributes(false, false, ".profile"), 3);
}

// Bits 2, 4, 8 and 16 of an entry must also be in the mask, while 1 and 32 never keep an entry
// out. So entry 34 fails under mask 0x20 because of its 2, and entry 3 passes under mask 2.
TEST(AttributeTest, MaskAdmits) {
  struct Case {
    std::uint8_t entry, mask;
    bool found;
  };
  const Case cases[] = {
      {32, 0x20, true},  {1, 0x20, true},  {32, 0, true},   {34, 0x20, false},
      {16, 0x20, false}, {16, 16, true},   {18, 16, false}, {18, 18, true},
      {18, 63, true},    {4, 0x20, false}, {3, 2, true},    {8, 0x20, false},
  };
  for (const Case& c : cases) {
    // Without the int casts the stream would print the std::uint8_t values as characters.
    EXPECT_EQ(MaskAdmits(c.entry, c.mask), c.found) << int(c.entry) << " mask " << int(c.mask);
  }
}

// EIO is the one host error here whose number depends on the call: read, write and other each give
// a different result. A full disk on a write is kWriteFault, not the kDiskWriteFault that EIO
// gives.
TEST(ErrorNumberTest, HostErrorsAsDosNumbers) {
  struct Case {
    int host;
    HostCall call;
    DosError dos;
  };
  const Case cases[] = {
      {ENOENT, HostCall::kOpen, DosError::kFileNotFound},
      {ENOTDIR, HostCall::kOpen, DosError::kPathNotFound},
      {EMFILE, HostCall::kOpen, DosError::kTooManyOpenFiles},
      {ENFILE, HostCall::kOpen, DosError::kTooManyOpenFiles},
      {EACCES, HostCall::kOpen, DosError::kAccessDenied},
      {EPERM, HostCall::kOther, DosError::kAccessDenied},
      {EROFS, HostCall::kOpen, DosError::kAccessDenied},
      {EISDIR, HostCall::kOpen, DosError::kAccessDenied},
      {ENOSPC, HostCall::kWrite, DosError::kWriteFault},
      {EDQUOT, HostCall::kWrite, DosError::kWriteFault},
      {EXDEV, HostCall::kOther, DosError::kNotSameDevice},
      {ENOMEDIUM, HostCall::kRead, DosError::kDriveNotReady},
      {EIO, HostCall::kRead, DosError::kDiskReadFault},
      {EIO, HostCall::kWrite, DosError::kDiskWriteFault},
      {EIO, HostCall::kOther, DosError::kGeneralFailure},
      {EPROTO, HostCall::kOther, DosError::kGeneralFailure},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(DosErrorFromErrno(c.host, c.call), c.dos) << "errno " << c.host;
  }
}

TEST(ReportLineTest, ThreeDigitsAndAStablePlace) {
  const std::regex form(R"(Runtime error \d{3} at [0-9A-F]{4}:[0-9A-F]{4}\.)");
  for (const DosError e : {DosError::kFileNotFound, DosError::kAccessDenied, DosError::kReadFault,
                           DosError::kDriveNotReady}) {
    EXPECT_TRUE(std::regex_match(ReportLine(e, "src/store/store.cpp", 42), form));
  }
  // "Runtime error " is 14 characters, so the three digits start at offset 14, and 21 characters
  // reach up to the place.
  EXPECT_EQ(ReportLine(DosError::kFileNotFound, "x.cpp", 0x2A).substr(0, 21),
            "Runtime error 002 at ");
  EXPECT_EQ(ReportLine(DosError::kAccessDenied, "x.cpp", 0x2A).substr(14, 3), "005");
  EXPECT_EQ(ReportLine(DosError::kWriteFault, "x.cpp", 0x2A).substr(14, 3), "101");
  // The place depends on the file's base name and the line, not the build folder.
  EXPECT_EQ(ErrorPlace("/a/b/store.cpp", 300), ErrorPlace("store.cpp", 300));
  // Offset 5 skips four hex digits and the colon. What remains is the line number in hex: 300 is
  // 012C.
  EXPECT_EQ(ErrorPlace("store.cpp", 300).substr(5), "012C");
  // The line is the same in both, so the difference has to come from the file name.
  EXPECT_NE(ErrorPlace("store.cpp", 300), ErrorPlace("config.cpp", 300));
}

}  // namespace
}  // namespace kvytest
