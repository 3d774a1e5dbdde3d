// The button store on real files in the test's folder (drive C:).
#include "store/store.h"

#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>

#include "platform/dos.h"
#include "platform/dos_internal.h"
#include "platform/machine.h"
#include "store_files.h"
#include "support/machine_fixture.h"

namespace kvytest {
namespace {

namespace fs = std::filesystem;
using kvy::CurrentPage;
using kvy::PageBuffer;

class StoreTest : public MachineTest {
 protected:
  void TearDown() override {
    pc::FailFileOperation(0, pc::DosError::kOk);
    MachineTest::TearDown();
  }
  fs::path File(const char* name) const { return dir.path() / name; }
  std::string Data() const { return ReadHostFile(File("kvy20.dat")); }
  void PutData(const std::string& bytes) { WriteHostFile(File("kvy20.dat"), bytes); }
  void PutConfig(const std::string& bytes) { WriteHostFile(File("kvy20.cfg"), bytes); }
  std::string Record(const std::string& file, int page) const {
    return file.substr(static_cast<std::size_t>(page) * 5250, 5250);
  }
};

TEST_F(StoreTest, FirstRunCreatesThirtyEmptyPagesAndNoConfig) {
  kvy::OpenStore();
  EXPECT_EQ(CurrentPage, 0);
  EXPECT_EQ(Data(), std::string(157500, '\0'));
  EXPECT_EQ(BytesOf(PageBuffer), std::string(5250, '\0'));
  EXPECT_FALSE(fs::exists(File("kvy20.cfg")));
  EXPECT_FALSE(fs::exists(File("kvytemp.$$$")));
}

TEST_F(StoreTest, StoredPageWithoutDataFileStaysAndShowsEmpty) {
  PutConfig(std::string("\x05\0\0\0", 4));
  kvy::OpenStore();
  EXPECT_EQ(CurrentPage, 5);
  EXPECT_EQ(Data(), std::string(157500, '\0'));
  EXPECT_EQ(BytesOf(PageBuffer), std::string(5250, '\0'));
}

TEST_F(StoreTest, ConfigSevenLoadsTheRecordAtOffset36750) {
  PutData(MakeDataFile());
  PutConfig(std::string("\x07\0\0\0", 4));
  kvy::OpenStore();
  EXPECT_EQ(CurrentPage, 7);
  EXPECT_EQ(BytesOf(PageBuffer), Data().substr(36750, 5250));
  EXPECT_EQ(PageBuffer.Entries[0].Name.View(), "P7E0");
}

TEST_F(StoreTest, SaveConfigWritesFourLittleEndianBytesThatTheNextStartReads) {
  PutData(MakeDataFile());
  CurrentPage = 29;
  kvy::SaveConfig();
  EXPECT_EQ(ReadHostFile(File("kvy20.cfg")), std::string("\x1d\0\0\0", 4));
  kvy::ResetStore();
  kvy::OpenStore();
  EXPECT_EQ(CurrentPage, 29);
  EXPECT_EQ(PageBuffer.Entries[20].Name.View(), "P29E20");
}

// An exit that would write the number the start read, still in the file,
// leaves the file itself alone; anything else is the full save.
TEST_F(StoreTest, SaveConfigOfTheHeldNumberLeavesTheFileAlone) {
  struct Case {
    const char* name;
    const char* held;  // four bytes
    bool stale_temp;   // a kvycfg.$$$ of an unfinished save beside it
    bool changed;      // another program writes the file during the run
    bool same_file;
  };
  const Case cases[] = {
      {"same number", "\x05\0\0\0", false, false, true},
      {"other number", "\x06\0\0\0", false, false, false},
      {"same number beside a temporary file", "\x05\0\0\0", true, false, false},
      {"same number, then another written", "\x05\0\0\0", false, true, false},
  };
  PutData(MakeDataFile());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove(File("kvycfg.$$$"));
    PutConfig(std::string(c.held, 4));
    if (c.stale_temp) WriteHostFile(File("kvycfg.$$$"), std::string("\x05\0", 2));
    pc::ResetMachine();
    kvy::ResetStore();
    kvy::OpenStore();
    CurrentPage = 5;
    if (c.changed) PutConfig(std::string("\x09\0\0\0", 4));
    struct stat before {};
    ASSERT_EQ(stat(File("kvy20.cfg").c_str(), &before), 0);
    kvy::SaveConfig();
    struct stat after {};
    ASSERT_EQ(stat(File("kvy20.cfg").c_str(), &after), 0);
    EXPECT_EQ(after.st_ino == before.st_ino, c.same_file);
    EXPECT_EQ(ReadHostFile(File("kvy20.cfg")), std::string("\x05\0\0\0", 4));
    EXPECT_FALSE(fs::exists(File("kvycfg.$$$")));
  }
}

TEST_F(StoreTest, SavingPageZeroChangesOnlyItsRecordAndLeavesNoTempFile) {
  const std::string before = MakeDataFile();
  PutData(before);
  kvy::OpenStore();
  PageBuffer.Entries[3].Name.Assign("Edited");
  kvy::ClearEntry(5);
  kvy::SavePage();

  const std::string after = Data();
  ASSERT_EQ(after.size(), 157500u);
  EXPECT_EQ(after.substr(0, 5250), BytesOf(PageBuffer));
  EXPECT_EQ(after.substr(5250), before.substr(5250));
  EXPECT_FALSE(fs::exists(File("kvytemp.$$$")));
  // The deleted entry: four length bytes 0, the old characters still behind.
  const std::size_t entry5 = 5 * 250;
  for (std::size_t offset : {0u, 41u, 109u, 122u}) EXPECT_EQ(after[entry5 + offset], '\0');
  EXPECT_EQ(after.substr(entry5 + 1, 4), "P0E5");
}

// In a folder of thousands of files, names are found by probing; once a save
// has changed the folder it is watched, and the next saves find every name
// from what they already know.
TEST_F(StoreTest, SavesInALargeFolderFindTheirNamesWithoutProbesOnceWatched) {
  for (int i = 0; i < 3000; ++i) std::ofstream(File(("f" + std::to_string(i) + ".x").c_str()));
  PutData(MakeDataFile());
  kvy::OpenStore();
  struct statfs fs {};
  ASSERT_EQ(statfs(dir.path().c_str(), &fs), 0);
  const bool watched = pc::dosimpl::ReportsEveryChange(static_cast<std::uint64_t>(fs.f_type));
  for (int round = 0; round < 6; ++round) {
    const std::uint64_t probes = pc::dosimpl::ProbesMade();
    PageBuffer.Entries[0].Name.Assign("Save " + std::to_string(round));
    kvy::SavePage();
    EXPECT_EQ(Record(Data(), 0), BytesOf(PageBuffer));
    EXPECT_FALSE(fs::exists(File("kvytemp.$$$")));
    if (watched && round >= 2) {
      EXPECT_EQ(pc::dosimpl::ProbesMade(), probes) << round;
    }
  }
}

TEST_F(StoreTest, LongerDataFileLoadsAndIsCutToThirtyRecordsByTheNextSave) {
  PutData(MakeDataFile(160000));
  PutConfig(std::string("\x1d\0\0\0", 4));
  kvy::OpenStore();
  EXPECT_EQ(PageBuffer.Entries[0].Name.View(), "P29E0");
  kvy::SavePage();
  EXPECT_EQ(Data(), MakeDataFile());
}

TEST_F(StoreTest, LeftoverTempFileIsTruncatedByTheNextSave) {
  PutData(MakeDataFile());
  WriteHostFile(File("kvytemp.$$$"), std::string(200000, 'T'));
  kvy::OpenStore();
  kvy::SavePage();
  EXPECT_EQ(Data(), MakeDataFile());
  EXPECT_FALSE(fs::exists(File("kvytemp.$$$")));
}

TEST_F(StoreTest, ShortConfigStopsWithReadError100) {
  PutData(MakeDataFile());
  PutConfig(std::string("\x07\0", 2));  // two bytes, as the file really holds
  EXPECT_EQ(ExitCodeOf([] { kvy::OpenStore(); }), 100);
  EXPECT_NE(console->output.find("Runtime error 100 at "), std::string::npos);
}

TEST_F(StoreTest, ReadOnlyStoreFileStopsWith005WhenOpened) {
  for (const char* name : {"kvy20.dat", "kvy20.cfg"}) {
    SCOPED_TRACE(name);
    PutData(MakeDataFile());
    PutConfig(std::string(4, '\0'));
    ASSERT_EQ(chmod(File(name).c_str(), 0444), 0);
    console->output.clear();
    kvy::ResetStore();
    EXPECT_EQ(ExitCodeOf([] { kvy::OpenStore(); }), 5);
    EXPECT_NE(console->output.find("Runtime error 005 at "), std::string::npos);
    ASSERT_EQ(chmod(File(name).c_str(), 0644), 0);
    pc::ResetMachine();
  }
}

// ---- Damaged files ---------------------------------------------------------

TEST_F(StoreTest, LengthBytesAboveCapacityAreReadAsTheCapacity) {
  kvy::PageRecord page = MakePage(0);
  page.Entries[2].Name.length = 41;
  page.Entries[2].Directory.length = 200;
  page.Entries[2].FileName.length = 255;
  page.Entries[2].Parameters.length = 128;
  std::string data = MakeDataFile();
  data.replace(0, 5250, BytesOf(page));
  PutData(data);

  kvy::OpenStore();
  const kvy::ButtonEntry& e = PageBuffer.Entries[2];
  EXPECT_EQ(e.Name.length, 40);
  EXPECT_EQ(e.Directory.length, 67);
  EXPECT_EQ(e.FileName.length, 12);
  EXPECT_EQ(e.Parameters.length, 127);
  EXPECT_EQ(e.Name.View(), "P0E2" + std::string(36, '#'));
  EXPECT_EQ(PageBuffer.Entries[3].Name.View(), "P0E3");  // the neighbour untouched

  // The save writes the page with lengths its fields can hold.
  kvy::SavePage();
  EXPECT_EQ(static_cast<unsigned char>(Data()[2 * 250 + 109]), 12);
}

TEST_F(StoreTest, PageNumberOutsideTheThirtyPagesIsTakenAsPageZero) {
  for (const std::string& cfg : {std::string("\x1e\0\0\0", 4), std::string("\xff\xff\xff\xff", 4),
                                 std::string("\xff\xff\xff\x7f", 4)}) {
    SCOPED_TRACE(testing::PrintToString(cfg));
    PutData(MakeDataFile());
    PutConfig(cfg);
    kvy::ResetStore();
    kvy::OpenStore();
    EXPECT_EQ(CurrentPage, 0);
    EXPECT_EQ(PageBuffer.Entries[0].Name.View(), "P0E0");
    // The edit is saved, not silently dropped.
    PageBuffer.Entries[0].Name.Assign("Saved");
    kvy::SavePage();
    EXPECT_EQ(Data().substr(1, 5), "Saved");
  }
}

TEST_F(StoreTest, MissingOrCutRecordsReadAsEmptyEntriesNeverAsTheLastPage) {
  struct Case {
    std::size_t size;
    int page;
    int complete_entries;  // entries of the page that are in the file
  };
  const Case cases[] = {
      {100000, 19, 1},   // record 19 at 99,750: its first 250 bytes
      {100100, 19, 1},   // entry 1 cut short: empty
      {100000, 20, 0},   // record past the end
      {157499, 29, 20},  // the heading entry cut by one byte
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "size " << c.size << " page " << c.page);
    PutData(MakeDataFile(c.size));
    kvy::ResetStore();
    kvy::OpenStore();
    CurrentPage = 18;
    kvy::LoadPage();
    ASSERT_EQ(PageBuffer.Entries[20].Name.View(), "P18E20");

    CurrentPage = c.page;
    kvy::LoadPage();
    const kvy::PageRecord expected = MakePage(c.page);
    for (int e = 0; e < 21; ++e) {
      SCOPED_TRACE(e);
      const std::string want =
          e < c.complete_entries ? BytesOf(expected).substr(e * 250, 250) : std::string(250, '\0');
      EXPECT_EQ(BytesOf(PageBuffer).substr(e * 250, 250), want);
    }
  }
}

TEST_F(StoreTest, SaveOfAShortDataFileWritesAllThirtyRecords) {
  PutData(MakeDataFile(100000));
  kvy::OpenStore();
  CurrentPage = 25;
  kvy::LoadPage();
  PageBuffer.Entries[0].Name.Assign("Kept");
  kvy::SavePage();

  std::string want = MakeDataFile(99750 + 250, '\0');  // records 0-18 and entry 0 of 19
  want.resize(157500, '\0');
  want.replace(25 * 5250, 5250, BytesOf(PageBuffer));
  EXPECT_EQ(Data(), want);
}

TEST_F(StoreTest, CompleteTempFileLeftByAStoppedSaveIsPutInPlace) {
  struct Case {
    std::size_t temp_size;
    bool recovered;
  };
  for (const Case c : {Case{157500, true}, Case{157500 - 5250, false}, Case{160000, false}}) {
    SCOPED_TRACE(c.temp_size);
    fs::remove(File("kvy20.dat"));
    WriteHostFile(File("kvytemp.$$$"), MakeDataFile(c.temp_size));
    PutConfig(std::string("\x03\0\0\0", 4));
    kvy::ResetStore();
    kvy::OpenStore();
    if (c.recovered) {
      EXPECT_EQ(Data(), MakeDataFile());
      EXPECT_FALSE(fs::exists(File("kvytemp.$$$")));
      EXPECT_EQ(PageBuffer.Entries[0].Name.View(), "P3E0");
    } else {
      EXPECT_EQ(Data(), std::string(157500, '\0'));
      EXPECT_TRUE(PageBuffer.Entries[0].Name.Empty());
    }
  }
}

// ---- Fault injection ---------------------------------------------------------

// Fails the 1st, 2nd, ... file operation of a save in turn. After each stop a
// restart must find a whole store: the last completed save, or the stopped
// one when it had already written all of it to the temporary file.
TEST_F(StoreTest, SaveStoppedAtAnyFileOperationLosesNoButton) {
  PutData(MakeDataFile());
  kvy::OpenStore();
  std::string last_saved = Data();
  bool saw_recovery = false;

  for (int n = 1;; ++n) {
    SCOPED_TRACE(testing::Message() << "failing operation " << n);
    PageBuffer.Entries[n % 20].Name.Assign("Edit " + std::to_string(n));
    std::string attempted = last_saved;
    attempted.replace(0, 5250, BytesOf(PageBuffer));

    pc::FailFileOperation(n, pc::DosError::kDriveNotReady);
    const int code = ExitCodeOf([] { kvy::SavePage(); });
    pc::FailFileOperation(0, pc::DosError::kOk);
    if (code == -1) {  // n was past the save's last operation
      EXPECT_EQ(Data(), attempted);
      EXPECT_GT(n, 60);
      break;
    }
    EXPECT_EQ(code, 152);

    // Restart: the platform and the store as at program start.
    pc::ResetMachine();
    kvy::ResetStore();
    kvy::OpenStore();
    const std::string found = Data();
    ASSERT_TRUE(found == last_saved || found == attempted) << "store lost or mixed";
    if (found == attempted && !fs::exists(File("kvytemp.$$$"))) saw_recovery = true;
    EXPECT_EQ(BytesOf(PageBuffer), Record(found, 0));
    last_saved = found;
  }
  EXPECT_TRUE(saw_recovery) << "no failure fell between the delete and the rename";
}

// Fails each file operation of SaveConfig in turn, as a stop at that moment.
// A restart must then start, with the old or the new page number, never a
// short file, and find the new one once the old file was gone.
TEST_F(StoreTest, ConfigSaveStoppedAtAnyFileOperationKeepsTheOldOrTheNewNumber) {
  PutData(MakeDataFile());
  bool saw_recovery = false;
  for (int n = 1;; ++n) {
    SCOPED_TRACE(testing::Message() << "failing operation " << n);
    PutConfig(std::string("\x03\0\0\0", 4));
    kvy::ResetStore();
    kvy::OpenStore();
    CurrentPage = 17;
    pc::FailFileOperation(n, pc::DosError::kDiskWriteFault);
    const int code = ExitCodeOf([] { kvy::SaveConfig(); });
    pc::FailFileOperation(0, pc::DosError::kOk);

    pc::ResetMachine();
    kvy::ResetStore();
    ASSERT_EQ(ExitCodeOf([] { kvy::OpenStore(); }), -1) << "the next start failed";
    EXPECT_TRUE(CurrentPage == 3 || CurrentPage == 17) << CurrentPage;
    EXPECT_EQ(fs::file_size(File("kvy20.cfg")), 4u);
    if (code == -1) {  // n was past the save's last operation
      EXPECT_EQ(CurrentPage, 17);
      EXPECT_GT(n, 3);
      break;
    }
    EXPECT_EQ(code, 160);
    if (CurrentPage == 17) saw_recovery = true;
  }
  EXPECT_TRUE(saw_recovery) << "no failure fell between the delete and the rename";
}

// A full disk at the first exit: on a small file system of its own (a tmpfs
// in a private mount namespace, so only for the superuser) the save stops
// with error 101 and the old number stays.
TEST_F(StoreTest, ConfigSaveOnAFullDiskKeepsTheOldNumber) {
  if (geteuid() != 0) GTEST_SKIP() << "needs a mount namespace; the injected write fault covers it";
  const fs::path small = dir.path() / "small";
  fs::create_directory(small);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // Only plain checks here: each failing one ends the child with its number.
    if (unshare(CLONE_NEWNS) != 0 ||
        mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        mount("kvytest", small.c_str(), "tmpfs", 0, "size=256k") != 0) {
      _exit(77);
    }
    UseFolder(small);
    WriteHostFile(small / "kvy20.dat", MakeDataFile());
    WriteHostFile(small / "kvy20.cfg", std::string("\x03\0\0\0", 4));
    {
      std::ofstream filler(small / "filler", std::ios::binary);
      const std::string block(4096, 'f');
      while (filler.write(block.data(), static_cast<std::streamsize>(block.size()))) filler.flush();
    }
    kvy::ResetStore();
    if (ExitCodeOf([] { kvy::OpenStore(); }) != -1) _exit(1);
    CurrentPage = 17;
    if (ExitCodeOf([] { kvy::SaveConfig(); }) != 101) _exit(2);
    pc::ResetMachine();
    kvy::ResetStore();
    if (ExitCodeOf([] { kvy::OpenStore(); }) != -1) _exit(3);
    if (CurrentPage != 3 || fs::file_size(small / "kvy20.cfg") != 4) _exit(4);
    fs::remove(small / "filler");  // room again: the next save lands
    CurrentPage = 17;
    if (ExitCodeOf([] { kvy::SaveConfig(); }) != -1) _exit(5);
    kvy::ResetStore();
    kvy::OpenStore();
    _exit(CurrentPage == 17 ? 0 : 6);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  if (WEXITSTATUS(status) == 77) GTEST_SKIP() << "no private tmpfs here";
  EXPECT_EQ(WEXITSTATUS(status), 0) << "check that failed in the child";
}

}  // namespace
}  // namespace kvytest
