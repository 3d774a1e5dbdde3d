// Directory searches over a folder the test builds: what masks 63 and 0x20
// find, with hidden folders, read-only files, short names and "." and "..".
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "platform/dos.h"
#include "platform/internal.h"
#include "support/machine_fixture.h"

namespace kvytest {
namespace {

namespace fs = std::filesystem;
using Found = std::vector<std::pair<std::string, int>>;  // name, attribute

//   .hidden/  .profile  KVY/kvy20.cfg  Long Name.txt  Program Files/  README
//   kvy20.dat (4 bytes)  readonly.exe (no write bit)  A.TXT  a.txt
class DosSearchTest : public MachineTest {
 protected:
  void SetUp() override {
    MachineTest::SetUp();
    const fs::path& d = dir.path();
    // Folders come first because std::ofstream creates no missing folder, and KVY/kvy20.cfg needs
    // KVY.
    for (const char* folder : {".hidden", "KVY", "Program Files"}) fs::create_directory(d / folder);
    for (const char* file : {".profile", "KVY/kvy20.cfg", "Long Name.txt", "README", "readonly.exe",
                             "A.TXT", "a.txt"}) {
      // Each file holds its own host name as its content, which lets
      // FoundNamesOpenTheirHostEntries tell which file was opened. A.TXT and a.txt are two files
      // only on a case-sensitive file system.
      std::ofstream(d / file) << file;
    }
    std::ofstream(d / "kvy20.dat") << "1234";
    // Leaves no write bit for anyone, so the file counts as read-only even when the tests run as
    // the superuser.
    fs::permissions(d / "readonly.exe", fs::perms::owner_read | fs::perms::others_read);
  }

  // FindFirst fills `rec` and FindNext goes on from the same record. Any result but kOk ends the
  // loop, so a failed search and one without matches both give an empty list. Tests that care
  // about the error call pc::FindFirst themselves.
  static Found Search(std::string_view pattern, std::uint8_t mask) {
    Found found;
    pc::SearchRec rec;
    for (auto r = pc::FindFirst(pattern, mask, rec); r == pc::DosError::kOk;
         r = pc::FindNext(rec)) {
      found.emplace_back(rec.name.Str(), rec.attr);
    }
    return found;
  }
};

TEST_F(DosSearchTest, EverythingWithMask63) {
  // The order is part of the check. It follows the host names by byte value: the dot first, then
  // upper case, then lower case, so a.txt comes after README. A.TXT keeps its name, and a.txt
  // becomes A~1.TXT.
  const Found expect = {{"HIDDEN~1", 18},     {"PROFIL~1", 34},   {"A.TXT", 32},  {"KVY", 16},
                        {"LONGNA~1.TXT", 32}, {"PROGRA~1", 16},   {"README", 32}, {"A~1.TXT", 32},
                        {"KVY20.DAT", 32},    {"READONLY.EXE", 1}};
  EXPECT_EQ(Search("C:\\*.*", 63), expect);  // no "." or ".." at a drive's root
  EXPECT_EQ(Search("*.*", 63), expect);
}

TEST_F(DosSearchTest, OrdinaryFilesWithMask20) {
  const Found expect = {{"A.TXT", 32},   {"LONGNA~1.TXT", 32}, {"README", 32},
                        {"A~1.TXT", 32}, {"KVY20.DAT", 32},    {"READONLY.EXE", 1}};
  EXPECT_EQ(Search("*.*", 0x20), expect);
  // A pattern without wildcards is a search too. It ignores case but does not go into folders, so
  // kvy20.cfg inside KVY is not found.
  EXPECT_EQ(Search("kvy20.dat", 0x20), (Found{{"KVY20.DAT", 32}}));
  EXPECT_TRUE(Search("kvy20.cfg", 0x20).empty());
  EXPECT_TRUE(Search("KVY", 0x20).empty());  // a folder is no ordinary file
}

TEST_F(DosSearchTest, MasksAndPatterns) {
  // Mask 16 adds folders to the ordinary files rather than choosing folders alone. HIDDEN~1 (18)
  // and PROFIL~1 (34) stay out because their bit 2 is not in the mask.
  EXPECT_EQ(Search("*.*", 16), (Found{{"A.TXT", 32},
                                      {"KVY", 16},
                                      {"LONGNA~1.TXT", 32},
                                      {"PROGRA~1", 16},
                                      {"README", 32},
                                      {"A~1.TXT", 32},
                                      {"KVY20.DAT", 32},
                                      {"READONLY.EXE", 1}}));
  EXPECT_EQ(Search("*", 18), (Found{{"HIDDEN~1", 18},
                                    {"PROFIL~1", 34},
                                    {"KVY", 16},
                                    {"PROGRA~1", 16},
                                    {"README", 32}}));  // no extension
  EXPECT_EQ(Search("C:\\*.EXE", 63), (Found{{"READONLY.EXE", 1}}));
  // Patterns are matched against the short names: the host's a.txt would fit "?.TXT", but its
  // short name A~1.TXT does not.
  EXPECT_EQ(Search("?.TXT", 63), (Found{{"A.TXT", 32}}));
  EXPECT_EQ(Search("C:\\KVY\\*.*", 63), (Found{{".", 16}, {"..", 16}, {"KVY20.CFG", 32}}));
  EXPECT_EQ(Search("C:\\KVY\\*.*", 0x20), (Found{{"KVY20.CFG", 32}}));
  EXPECT_EQ(Search("c:\\progra~1\\..\\kvy\\*.cfg", 63), (Found{{"KVY20.CFG", 32}}));

  // Only the first 79 characters count.
  std::string pattern = "C:\\KVY\\";
  // 7 characters to start with, 9 times 7 here and 9 at the end make 79. Each round goes up and
  // back into KVY, so the folder stays the same.
  for (int i = 0; i < 9; ++i) pattern += "..\\KVY\\";
  pattern += ".\\.\\.\\*.*";
  ASSERT_EQ(pattern.size(), 79u);
  // The eight characters "\NOT.ME" and what follows the limit must be dropped, or the search would
  // look for NOT.ME below a folder called "*.*".
  EXPECT_EQ(Search(pattern + "\\NOT.ME", 0x20), (Found{{"KVY20.CFG", 32}}));
}

TEST_F(DosSearchTest, FailedSearchesJustFail) {
  pc::SearchRec rec;
  // A folder part that cannot be reached, even because it names a file, gives kPathNotFound. A
  // good folder without a match gives kFileNotFound.
  EXPECT_EQ(pc::FindFirst("C:\\NOPE\\*.*", 63, rec), pc::DosError::kPathNotFound);
  EXPECT_EQ(pc::FindFirst("A:\\*.*", 63, rec), pc::DosError::kPathNotFound);
  EXPECT_EQ(pc::FindFirst("C:\\KVY20.DAT\\*.*", 63, rec), pc::DosError::kPathNotFound);
  EXPECT_EQ(pc::FindFirst("*.ZIP", 63, rec), pc::DosError::kFileNotFound);
  ASSERT_EQ(pc::FindFirst("kvy20.dat", 0x20, rec), pc::DosError::kOk);
  EXPECT_EQ(rec.size, 4u);
  EXPECT_EQ(pc::FindNext(rec), pc::DosError::kNoMoreFiles);
  EXPECT_EQ(pc::FindNext(rec), pc::DosError::kNoMoreFiles);
  EXPECT_TRUE(console->output.empty());  // no report: searches are not checked

  ASSERT_EQ(pc::FindFirst("*.*", 63, rec), pc::DosError::kOk);
  pc::internal::ResetDos();  // a reset forgets open searches
  // The record itself is untouched, so going on with a search depends on state outside it that the
  // reset clears.
  EXPECT_EQ(pc::FindNext(rec), pc::DosError::kNoMoreFiles);
}

TEST_F(DosSearchTest, FoundNamesOpenTheirHostEntries) {
  char buffer[32] = {};
  pc::SearchRec rec;
  for (const auto& [name, host] : std::vector<std::pair<std::string, std::string>>{
           {"LONGNA~1.TXT", "Long Name.txt"}, {"A~1.TXT", "a.txt"}, {"A.TXT", "A.TXT"}}) {
    ASSERT_EQ(pc::FindFirst(name, 0x20, rec), pc::DosError::kOk) << name;
    pc::FileRec f;
    pc::OpenFile(f, name);
    // The size from the search sets how much is read. The longest content is the 13 bytes of "Long
    // Name.txt", well within the buffer.
    pc::ReadBlock(f, buffer, rec.size);
    pc::CloseFile(f);
    EXPECT_EQ(std::string(buffer, rec.size), host) << name;
  }
}

}  // namespace
}  // namespace kvytest
