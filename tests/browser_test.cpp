// The drive, folder and file lists over real folder fixtures.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "editor_fixture.h"
#include "platform/dos.h"

namespace kvytest {
namespace {

using kvy::BrowserList;
using kvy::FileBrowser;

// Copies the counted names into std::string so that one EXPECT_EQ compares, and on failure prints,
// a whole list. The caller's count decides how far it reads, so it must not exceed the entries the
// list holds.
std::vector<std::string> Names(const kvy::ListName* list, int count) {
  std::vector<std::string> out;
  for (int i = 0; i < count; ++i) out.push_back(list[i].Str());
  return out;
}

class BrowserTest : public EditorFixture {
 protected:
  void SetUp() override {
    EditorFixture::SetUp();
    StartEditorGraphics();
    kvy::InitEditorControls();
  }

  // Probe, both lists built for `path` and drawn from their first rows.
  void Open(std::string_view path) {
    // ReloadLists takes no path, so BrowsePath must be set first. The drives are probed before the
    // lists are built because the drive entries head the folder list.
    b.BrowsePath.Assign(path);
    kvy::ProbeDrives(b);
    kvy::ReloadLists(b);
  }
  std::vector<std::string> DirNames() const { return Names(b.DirList, b.DirCount); }
  std::vector<std::string> FileNames() const { return Names(b.FileList, b.FileCount); }
  // The index of `name` in the folder list, or -1.
  std::int16_t DirIndex(std::string_view name) const {
    // The first match wins. Tests also use the -1 to show that a name is not listed.
    for (int i = 0; i < b.DirCount; ++i) {
      if (b.DirList[i] == name) return static_cast<std::int16_t>(i);
    }
    return -1;
  }
  // White pixels in the text of list row j (0-9) of a list field.
  static int RowInk(int field_left, int j) {
    const int top = 142 + j * kvy::RowPitch();
    return CountColour(15, field_left + 1, top, field_left + 99, top + kvy::RowPitch() - 2);
  }

  FileBrowser b;
};

TEST_F(BrowserTest, DriveEntriesPreviousThenFoldersAndProgramsInByteOrder) {
  const auto d = Folder("d"), e = Folder("e");
  // Created out of order, so the sorted result cannot come from the order of creation. AB against
  // ABC checks that a shorter name goes before a longer one it begins.
  Dirs(d, {"ZED", "ALPHA", "ABC", "AB", ".hidden"});
  Files(d, {"ZIP.EXE", "AUTOEXEC.BAT", "EDIT.COM", "README.TXT", ".secret.exe"});
  Files(e, {"ONE.TXT"});
  MapDrives("D=" + d.string() + ";E=" + e.string());

  Open("D:");
  // A and B are offered although the map names only D and E, while the unmapped C is left out. The
  // letters are held in lower case; the entries built from them show capitals.
  EXPECT_EQ(std::string(b.DriveLetters, b.DriveCount), "abde");
  EXPECT_EQ(DirNames(),
            (std::vector<std::string>{"[Drive (A)]", "[Drive (B)]", "[Drive (D)]", "[Drive (E)]",
                                      "<Previous>", "AB", "ABC", "ALPHA", "ZED"}));
  // The three searches mix into one order; neither a non-program nor a
  // hidden program is offered.
  EXPECT_EQ(FileNames(), (std::vector<std::string>{"AUTOEXEC.BAT", "EDIT.COM", "ZIP.EXE"}));
  // The entry just past the last one must be empty too, so a list can be read up to its first
  // empty name as well as by its count.
  EXPECT_TRUE(b.DirList[b.DirCount].Empty());
  EXPECT_TRUE(b.FileList[b.FileCount].Empty());
}

TEST_F(BrowserTest, ReadOnlyProgramIsListed) {
  const auto c = dir.path();
  Files(c, {"LOCKED.EXE"});
  std::filesystem::permissions(c / "LOCKED.EXE", std::filesystem::perms::owner_read |
                                                     std::filesystem::perms::group_read |
                                                     std::filesystem::perms::others_read);
  // The permission bits do not settle it: root may write the file all the same. The test therefore
  // asks the DOS search what it reports and goes on only if the attribute is read-only and nothing
  // else.
  pc::SearchRec rec;
  ASSERT_EQ(pc::FindFirst("C:\\LOCKED.EXE", pc::attr::kAnyFile, rec), pc::DosError::kOk);
  if (rec.attr != pc::attr::kReadOnly) GTEST_SKIP() << "this user can write read-only files";
  Open("C:");
  EXPECT_EQ(FileNames(), std::vector<std::string>{"LOCKED.EXE"});
}

TEST_F(BrowserTest, PreviousClimbsOneLevelAndStopsAtTheRoot) {
  const auto d = Folder("d");
  Dirs(d, {"GAMES/CHESS/OPENINGS", "TOOLS"});
  Files(d / "GAMES", {"MENU.EXE"});
  MapDrives("C=" + dir.path().string() + ";D=" + d.string());

  Open("D:\\GAMES\\CHESS");
  EXPECT_NE(DirIndex("OPENINGS"), -1);
  // The drives fill indexes 0 to DriveCount - 1, so <Previous> sits at DriveCount. The mapping
  // does not change during the test, so the index holds for all three climbs.
  const std::int16_t previous = b.DriveCount;
  ASSERT_EQ(b.DirList[previous], std::string_view("<Previous>"));

  kvy::OpenDirEntry(b, previous);
  EXPECT_EQ(b.BrowsePath.View(), "D:\\GAMES");
  EXPECT_NE(DirIndex("CHESS"), -1);
  EXPECT_EQ(FileNames(), std::vector<std::string>{"MENU.EXE"});

  kvy::OpenDirEntry(b, previous);
  EXPECT_EQ(b.BrowsePath.View(), "D:");
  EXPECT_NE(DirIndex("TOOLS"), -1);

  // Opening an entry that does change the folder sets DirTop back to 0, so a 10 that survives
  // shows that the lists were not reloaded at the root.
  b.DirTop = 10;  // a change of nothing must leave even the top rows alone
  kvy::OpenDirEntry(b, previous);
  EXPECT_EQ(b.BrowsePath.View(), "D:");
  EXPECT_EQ(b.DirTop, 10);
}

TEST_F(BrowserTest, UnmappedDriveGivesDriveEntriesAndPreviousOnly) {
  Dirs(dir.path(), {"GAMES"});
  Files(dir.path(), {"RUN.EXE"});
  Open("C:");
  ASSERT_EQ(b.DirList[0], std::string_view("[Drive (A)]"));
  // Entry 0 is drive A, which has no folder behind it. The path still moves there, and the lists
  // shrink to what can be shown without one.
  kvy::OpenDirEntry(b, 0);
  EXPECT_EQ(b.BrowsePath.View(), "A:");
  EXPECT_EQ(DirNames(),
            (std::vector<std::string>{"[Drive (A)]", "[Drive (B)]", "[Drive (C)]", "<Previous>"}));
  EXPECT_EQ(b.FileCount, 0);
  EXPECT_EQ(RowInk(205, 0), 0);    // the old file list was cleared
  EXPECT_EQ(console->output, "");  // no prompt of any kind
  // The way back is a drive entry.
  kvy::OpenDirEntry(b, 2);
  EXPECT_EQ(b.BrowsePath.View(), "C:");
  EXPECT_EQ(FileNames(), std::vector<std::string>{"RUN.EXE"});
}

TEST_F(BrowserTest, FileListPagesOnlyWhenTheNextPageHoldsAnEntry) {
  for (int count : {10, 11}) {
    SCOPED_TRACE(count);
    const auto f = Folder("p" + std::to_string(count));
    // Numbering from 10 keeps every name the same length, so byte order is also number order.
    for (int i = 0; i < count; ++i) Files(f, {"F" + std::to_string(10 + i) + ".EXE"});
    Open("C:\\P" + std::to_string(count));
    ASSERT_EQ(b.FileCount, count);

    kvy::PageForward(b, BrowserList::kFiles);
    // A page is ten rows, so the next one would start at index 10. With 10 files the last index is
    // 9 and the page stays; with 11, index 10 exists and the page turns.
    if (count == 10) {
      EXPECT_EQ(b.FileTop, 0);
      EXPECT_GT(RowInk(205, 9), 0);
      continue;
    }
    // The eleventh alone in the first row, the rest of the field cleared.
    EXPECT_EQ(b.FileTop, 10);
    EXPECT_GT(RowInk(205, 0), 0);
    for (int j = 1; j < 10; ++j) EXPECT_EQ(RowInk(205, j), 0) << "row " << j;
    // A third page would start at index 20, past the last file, so the top stays at 10.
    kvy::PageForward(b, BrowserList::kFiles);
    EXPECT_EQ(b.FileTop, 10);

    kvy::PageBack(b, BrowserList::kFiles);
    EXPECT_EQ(b.FileTop, 0);
    EXPECT_GT(RowInk(205, 9), 0);
    // Already at the first page: the top must stay at 0 and not drop to -10.
    kvy::PageBack(b, BrowserList::kFiles);
    EXPECT_EQ(b.FileTop, 0);
  }
}

TEST_F(BrowserTest, ChoosingAFolderAfterPagingShowsBothNewListsFromTheTop) {
  for (int i = 0; i < 12; ++i) Dirs(dir.path(), {"SUB" + std::to_string(10 + i)});
  Files(dir.path() / "SUB21", {"A.EXE", "B.EXE"});
  Dirs(dir.path() / "SUB21", {"INNER"});
  Open("C:");
  // The 4 are drives A, B and C and <Previous>. SUB10 to SUB21 follow at indexes 4 to 15, which
  // puts SUB21 on the second page.
  ASSERT_EQ(b.DirCount, 4 + 12);
  kvy::PageForward(b, BrowserList::kDirs);
  ASSERT_EQ(b.DirTop, 10);
  b.FileTop = 10;  // as if the file list had been paged too

  const std::int16_t sub21 = DirIndex("SUB21");
  ASSERT_GE(sub21, 10);
  kvy::OpenDirEntry(b, sub21);
  EXPECT_EQ(b.BrowsePath.View(), "C:\\SUB21");
  EXPECT_EQ(b.DirTop, 0);
  EXPECT_EQ(b.FileTop, 0);
  EXPECT_EQ(FileNames(), (std::vector<std::string>{"A.EXE", "B.EXE"}));
  // Drawn from the first entries: the drive rows and INNER in row 4.
  for (int j = 0; j <= 4; ++j) EXPECT_GT(RowInk(65, j), 0) << "row " << j;
  // The page shown before held indexes 10 to 15 in rows 0 to 5, so row 5 had text that the redraw
  // must clear.
  EXPECT_EQ(RowInk(65, 5), 0);
  EXPECT_GT(RowInk(205, 1), 0);
  EXPECT_EQ(RowInk(205, 2), 0);
}

TEST_F(BrowserTest, ListsStopAtTheirCapacity) {
  const auto big = Folder("BIG");
  for (int i = 0; i < 1000; ++i) {
    const std::string n = std::to_string(10000 + i);
    Dirs(big, {"D" + n});
    Files(big, {"P" + n + ".EXE"});
  }
  Open("C:\\BIG");
  ASSERT_EQ(b.DirCount, kvy::ListCapacity);
  ASSERT_EQ(b.FileCount, kvy::ListCapacity);
  EXPECT_EQ(b.DirList[b.DriveCount], std::string_view("<Previous>"));
  // Drive entries and <Previous> stand outside the byte order. The first folder is at DriveCount +
  // 1, so starting one later makes the first comparison one between two folders. The strict
  // less-than also rules out duplicates.
  for (int i = b.DriveCount + 2; i < b.DirCount; ++i) {
    EXPECT_LT(pc::CompareBytes(b.DirList[i - 1].View(), b.DirList[i].View()), 0);
  }
  for (int i = 1; i < b.FileCount; ++i) {
    EXPECT_LT(pc::CompareBytes(b.FileList[i - 1].View(), b.FileList[i].View()), 0);
  }
  // Paging runs to the last full page and no further.
  for (int k = 0; k < 50; ++k) kvy::PageForward(b, BrowserList::kFiles);
  // Each step adds 10, so 39 calls reach 390 and the other 11 must change nothing, since no entry
  // has index 400.
  EXPECT_EQ(b.FileTop, 390);
}

TEST_F(BrowserTest, FolderThatAButtonCouldNotStoreIsNotEntered) {
  // C: plus seven levels of 8 characters: 65 characters.
  std::string rel, dos = "C:";
  // Each level adds a backslash and 8 characters: 2 + 7 * 9 = 65. A backslash and X make 67, the
  // capacity of ButtonEntry::Directory; a backslash and TOOLONG make 73.
  for (int i = 0; i < 7; ++i) {
    rel += "LEVEL00" + std::to_string(i) + "/";
    dos += "\\LEVEL00" + std::to_string(i);
  }
  ASSERT_EQ(dos.size(), 65u);
  Dirs(Folder(rel), {"X", "TOOLONG"});
  Open(dos);

  kvy::OpenDirEntry(b, DirIndex("TOOLONG"));  // 73 characters: stays
  EXPECT_EQ(b.BrowsePath.View(), dos);
  EXPECT_NE(DirIndex("X"), -1);

  kvy::OpenDirEntry(b, DirIndex("X"));  // exactly 67
  EXPECT_EQ(b.BrowsePath.View(), dos + "\\X");
}

TEST_F(BrowserTest, ReleaseOnASharedLineBelongsToTheUpperRow) {
  const int p = kvy::RowPitch();
  struct Case {
    int y;
    int row;
  };
  for (const Case c :
       {Case{140, -1}, Case{141, 0}, Case{141 + p - 1, 0}, Case{141 + p, 0}, Case{141 + p + 1, 1},
        Case{141 + 9 * p, 8}, Case{141 + 10 * p, 9}, Case{141 + 10 * p + 1, -1}}) {
    EXPECT_EQ(kvy::RowAt(static_cast<std::int16_t>(c.y)), c.row) << "y " << c.y;
  }
}

}  // namespace
}  // namespace kvytest
