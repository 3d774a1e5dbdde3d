// Byte and text files, their DOS error numbers through the I/O check, and the
// injected failures the store's tests rely on.
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <regex>
#include <source_location>
#include <string>

#include "platform/dos.h"
#include "platform/internal.h"
#include "platform/machine.h"
#include "support/machine_fixture.h"

namespace kvytest {
namespace {

namespace fs = std::filesystem;

std::string ReadAll(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}
void WriteAll(const fs::path& p, std::string_view bytes) {
  std::ofstream(p, std::ios::binary) << bytes;
}

class DosFileTest : public MachineTest {
 protected:
  // Runs `body`, which must stop with the I/O check: gives the exit code and
  // checks that the report line was all that was written.
  int StopCode(const std::function<void()>& body) {
    console->output.clear();
    const int code = ExitCodeOf(body);
    static const std::regex line(R"(Runtime error (\d{3}) at [0-9A-F]{4}:[0-9A-F]{4}\.\r\n)");
    std::smatch m;
    EXPECT_TRUE(std::regex_match(console->output, m, line)) << console->output;
    if (!m.empty()) {
      EXPECT_EQ(std::stoi(m[1]), code);
    }
    return code;
  }
};

TEST_F(DosFileTest, ByteFileRoundTripKeepsTheProgramsSpelling) {
  pc::FileRec f;
  pc::CreateFile(f, "kvy20.dat");
  pc::WriteBlock(f, "0123456789", 10);
  pc::CloseFile(f);
  EXPECT_EQ(f.fd, -1);
  EXPECT_EQ(ReadAll(dir.path() / "kvy20.dat"), "0123456789");  // lower case on disk

  char buffer[16] = {};
  pc::OpenFile(f, "KVY20.DAT");  // found whatever the letter case
  pc::SeekFile(f, 4);
  pc::ReadBlock(f, buffer, 3);
  EXPECT_EQ(std::string(buffer, 3), "456");
  std::size_t done = 99;
  pc::ReadBlockCount(f, buffer, 16, done);
  EXPECT_EQ(done, 3u);  // a short read with a count is no failure
  pc::SeekFile(f, 2);
  pc::WriteBlock(f, "ab", 2);
  pc::CloseFile(f);
  EXPECT_EQ(ReadAll(dir.path() / "kvy20.dat"), "01ab456789");

  pc::CreateFile(f, "Kvy20.Dat");  // truncates the existing file, keeps its name
  pc::CloseFile(f);
  EXPECT_EQ(ReadAll(dir.path() / "kvy20.dat"), "");
  EXPECT_FALSE(fs::exists(dir.path() / "Kvy20.Dat"));
  EXPECT_TRUE(console->output.empty());
}

TEST_F(DosFileTest, TextFileLinesEndInCrLfWithoutEndMark) {
  pc::TextFileRec t;
  pc::CreateText(t, "kvy20run.bat");
  pc::WriteText(t, "C:");
  pc::WriteTextLine(t, "");
  pc::WriteTextLine(t, "cd \\GAMES");
  pc::CloseText(t);
  EXPECT_EQ(ReadAll(dir.path() / "kvy20run.bat"), "C:\r\ncd \\GAMES\r\n");
}

// A written data file reaches the disk at its close; a text file, a file
// only read and a new file left empty are closed without a sync.
TEST_F(DosFileTest, OnlyWrittenDataFilesAreSyncedAtClose) {
  WriteAll(dir.path() / "old.dat", "bytes");
  struct Case {
    const char* name;
    std::function<void()> body;
    std::uint64_t syncs;
  };
  const Case cases[] = {
      {"data file written",
       [] {
         pc::FileRec f;
         pc::CreateFile(f, "new.dat");
         pc::WriteBlock(f, "x", 1);
         pc::CloseFile(f);
       },
       1},
      {"data file emptied",
       [] {
         pc::FileRec f;
         pc::CreateFile(f, "old.dat");
         pc::CloseFile(f);
       },
       1},
      {"data file only read",
       [] {
         char c = 0;
         pc::FileRec f;
         pc::OpenFile(f, "new.dat");
         pc::ReadBlock(f, &c, 1);
         pc::CloseFile(f);
       },
       0},
      {"new data file left empty",
       [] {
         pc::FileRec f;
         pc::CreateFile(f, "empty.dat");
         pc::CloseFile(f);
       },
       0},
      {"text file written",
       [] {
         pc::TextFileRec t;
         pc::CreateText(t, "run.bat");
         pc::WriteTextLine(t, "echo");
         pc::CloseText(t);
       },
       0},
      {"text file rewritten",
       [] {
         pc::TextFileRec t;
         pc::CreateText(t, "run.bat");
         pc::WriteTextLine(t, "cls");
         pc::CloseText(t);
       },
       0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::uint64_t before = pc::internal::FileSyncs();
    c.body();
    EXPECT_EQ(pc::internal::FileSyncs() - before, c.syncs);
  }
}

TEST_F(DosFileTest, RenameAndEraseAreDosLike) {
  WriteAll(dir.path() / "kvytemp.$$$", "new");
  WriteAll(dir.path() / "KVY20.DAT", "old");
  pc::EraseFile("kvy20.dat");
  pc::RenameFile("KVYTEMP.$$$", "kvy20.dat");
  EXPECT_FALSE(fs::exists(dir.path() / "kvytemp.$$$"));
  EXPECT_EQ(ReadAll(dir.path() / "kvy20.dat"), "new");
  pc::RenameFile("kvy20.dat", "KVY20.DAT");  // a new spelling of the same entry
  EXPECT_EQ(ReadAll(dir.path() / "KVY20.DAT"), "new");
  EXPECT_TRUE(console->output.empty());
}

TEST_F(DosFileTest, FailuresStopWithTheirDosNumber) {
  fs::create_directory(dir.path() / "SUB");
  WriteAll(dir.path() / "short.dat", "12");
  WriteAll(dir.path() / "locked.dat", "x");
  WriteAll(dir.path() / "other.dat", "y");
  // No write bit at all: read-only for every user, the superuser included.
  fs::permissions(dir.path() / "locked.dat", fs::perms::owner_read | fs::perms::group_read);
  struct Case {
    const char* what;
    std::function<void()> body;
    int code;
  };
  pc::FileRec f;
  char buffer[8];
  const Case cases[] = {
      {"open missing", [&] { pc::OpenFile(f, "missing.dat"); }, 2},
      {"open in a missing folder", [&] { pc::OpenFile(f, "NOPE\\x.dat"); }, 3},
      {"open on a drive with nothing on it", [&] { pc::OpenFile(f, "A:\\x.dat"); }, 3},
      {"open a read-only file", [&] { pc::OpenFile(f, "LOCKED.DAT"); }, 5},
      {"create over a read-only file", [&] { pc::CreateFile(f, "locked.dat"); }, 5},
      {"erase a read-only file", [&] { pc::EraseFile("locked.dat"); }, 5},
      {"open a folder", [&] { pc::OpenFile(f, "sub"); }, 5},
      {"create a bad name", [&] { pc::CreateFile(f, "a+b.dat"); }, 3},
      {"short read",
       [&] {
         pc::OpenFile(f, "short.dat");
         pc::ReadBlock(f, buffer, 4);
       },
       100},
      {"erase missing", [&] { pc::EraseFile("missing.dat"); }, 2},
      {"rename missing", [&] { pc::RenameFile("missing.dat", "x.dat"); }, 2},
      {"rename onto an entry", [&] { pc::RenameFile("short.dat", "OTHER.DAT"); }, 5},
      {"read a file not open",
       [&] {
         pc::FileRec none;
         pc::ReadBlock(none, buffer, 1);
       },
       103},
      {"close a file not open",
       [&] {
         pc::FileRec none;
         pc::CloseFile(none);
       },
       103},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(StopCode(c.body), c.code);
    pc::internal::ResetDos();  // closes what a stopped case left open
  }
  EXPECT_EQ(ReadAll(dir.path() / "locked.dat"), "x");
  EXPECT_EQ(ReadAll(dir.path() / "other.dat"), "y");
}

TEST_F(DosFileTest, FullDiskIsAShortWrite) {
  setenv("KVY_DRIVES", ("C=" + dir.path().string() + ";E=/dev").c_str(), 1);
  pc::internal::ResetDos();
  pc::FileRec f;
  pc::OpenFile(f, "E:\\FULL");
  EXPECT_EQ(StopCode([&] { pc::WriteBlock(f, "data", 4); }), 101);
}

// Reads and writes may be buffered; what a reader of the file sees, what
// reaches the disk and where a failing write is reported may not change.
TEST_F(DosFileTest, BufferedWritesAreSeenAndFailWhereTheyWereMade) {
  pc::FileRec a;
  pc::FileRec b;
  pc::CreateFile(a, "same.dat");
  pc::WriteBlock(a, "abcdef", 6);
  pc::OpenFile(b, "SAME.DAT");  // the same file, opened again
  char got[8] = {};
  pc::ReadBlock(b, got, 6);
  EXPECT_EQ(std::string(got, 6), "abcdef");
  pc::WriteBlock(b, "XY", 2);  // at 6
  pc::SeekFile(a, 2);
  pc::WriteBlock(a, "cc", 2);
  pc::SeekFile(b, 0);
  pc::ReadBlock(b, got, 8);
  EXPECT_EQ(std::string(got, 8), "abccefXY");
  pc::SearchRec rec;
  ASSERT_EQ(pc::FindFirst("SAME.DAT", pc::attr::kArchive, rec), pc::DosError::kOk);
  EXPECT_EQ(rec.size, 8u);
  pc::CloseFile(a);
  pc::CloseFile(b);
  EXPECT_EQ(ReadAll(dir.path() / "same.dat"), "abccefXY");

  // A file may not grow past 12,000 bytes: the third record of 5,250 fails
  // part-way. Another file is read in between, as a save does.
  WriteAll(dir.path() / "other.dat", std::string(5250, 'o'));
  struct rlimit old_limit {};
  getrlimit(RLIMIT_FSIZE, &old_limit);
  const struct rlimit limit = {12000, old_limit.rlim_max};
  signal(SIGXFSZ, SIG_IGN);
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limit), 0);
  const std::string record(5250, 'r');
  const auto third = std::source_location::current();
  console->output.clear();
  const int code = ExitCodeOf([&] {
    pc::FileRec out;
    pc::FileRec in;
    pc::CreateFile(out, "big.dat");
    pc::OpenFile(in, "other.dat");
    pc::WriteBlock(out, record.data(), record.size());
    pc::WriteBlock(out, record.data(), record.size());
    pc::WriteBlock(out, record.data(), record.size(), third);
    pc::ReadBlock(in, got, 8);
    pc::CloseFile(in);
    pc::CloseFile(out);
  });
  setrlimit(RLIMIT_FSIZE, &old_limit);
  signal(SIGXFSZ, SIG_DFL);
  EXPECT_EQ(code, 101);
  EXPECT_EQ(console->output, pc::RuntimeErrorLine(pc::DosError::kWriteFault, third) + "\r\n");
  EXPECT_EQ(ReadAll(dir.path() / "big.dat"), std::string(12000, 'r'));
}

// A large read after a small one: what the small one read ahead is used,
// the rest comes straight from the file, up to its end and no further.
TEST_F(DosFileTest, LargeReadAfterReadAheadEndsAtTheFilesEnd) {
  std::string bytes(64 * 1024 + 1000, '\0');
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 7 % 251);
  WriteAll(dir.path() / "long.dat", bytes);
  pc::FileRec f;
  pc::OpenFile(f, "LONG.DAT");
  std::string got(200 * 1024, '\0');
  std::size_t done = 0;
  pc::ReadBlockCount(f, got.data(), 10, done);
  ASSERT_EQ(done, 10u);
  pc::ReadBlockCount(f, got.data() + 10, got.size() - 10, done);
  EXPECT_EQ(done, bytes.size() - 10);
  got.resize(10 + done);
  EXPECT_TRUE(got == bytes);
  pc::CloseFile(f);
}

// An erase followed by a rename onto the same name replaces the file in one
// step, so the folder never lacks it; any other next step sees it gone.
TEST_F(DosFileTest, EraseThenRenameReplacesInOneStep) {
  WriteAll(dir.path() / "kvy20.dat", "old");
  WriteAll(dir.path() / "kvytemp.$$$", "new");
  std::string seen_at_rename;
  pc::EraseFile("KVY20.DAT");
  pc::internal::SetResolvedHook([&] { seen_at_rename = ReadAll(dir.path() / "kvy20.dat"); });
  pc::RenameFile("kvytemp.$$$", "kvy20.dat");
  pc::internal::SetResolvedHook(nullptr);
  EXPECT_EQ(seen_at_rename, "old");  // still there until the new one took its place
  EXPECT_EQ(ReadAll(dir.path() / "kvy20.dat"), "new");
  EXPECT_FALSE(fs::exists(dir.path() / "kvytemp.$$$"));

  struct Case {
    const char* what;
    std::function<void()> next;
    const char* left;  // what kvy20.dat holds afterwards ("-": gone)
    int code;
  };
  pc::SearchRec rec;
  pc::FileRec f;
  const Case cases[] = {
      {"search", [&] { EXPECT_NE(pc::FindFirst("KVY20.DAT", 0x20, rec), pc::DosError::kOk); }, "-",
       -1},
      {"create",
       [&] {
         pc::CreateFile(f, "kvy20.dat");
         pc::CloseFile(f);
       },
       "", -1},
      {"program end", [] { pc::ExitProgram(0); }, "-", 0},
      {"rename while a case variant remains",
       [&] {
         WriteAll(dir.path() / "KVY20.DAT", "variant");
         pc::RenameFile("kvytemp.$$$", "kvy20.dat");
       },
       "-", 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WriteAll(dir.path() / "kvy20.dat", "old");
    WriteAll(dir.path() / "kvytemp.$$$", "new");
    pc::EraseFile("kvy20.dat");
    EXPECT_EQ(ExitCodeOf(c.next), c.code);
    if (std::string(c.left) == "-") {
      EXPECT_FALSE(fs::exists(dir.path() / "kvy20.dat"));
    } else {
      EXPECT_EQ(ReadAll(dir.path() / "kvy20.dat"), c.left);
    }
    fs::remove(dir.path() / "KVY20.DAT");
    pc::ResetMachine();
    UseFolder(dir.path());
  }
}

// In a folder too large to list for it, the one-step replace probes for the
// letter-case variants that would take the erased name (those later in byte
// order: an earlier one would have been the entry erased).
TEST_F(DosFileTest, EraseThenRenameInALargeFolderProbesForVariants) {
  const fs::path big = dir.path() / "BIG";
  fs::create_directory(big);
  for (int i = 0; i < 3000; ++i) WriteAll(big / ("f" + std::to_string(i) + ".x"), "");
  struct Case {
    const char* variant;  // made after the erase ("": none)
    const char* seen_at_rename;
    int code;
  };
  const Case cases[] = {{"", "old", -1}, {"kvy20.dat", "-", 5}, {"KVY20.DaT", "-", 5}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.variant);
    WriteAll(big / "KVY20.DAT", "old");
    WriteAll(big / "kvytemp.$$$", "new");
    pc::EraseFile("BIG\\KVY20.DAT");
    if (*c.variant != '\0') WriteAll(big / c.variant, "variant");
    std::string seen = "-";
    pc::internal::SetResolvedHook([&] {
      if (fs::exists(big / "KVY20.DAT")) seen = ReadAll(big / "KVY20.DAT");
    });
    EXPECT_EQ(ExitCodeOf([] { pc::RenameFile("BIG\\kvytemp.$$$", "BIG\\KVY20.DAT"); }), c.code);
    pc::internal::SetResolvedHook(nullptr);
    EXPECT_EQ(seen, c.seen_at_rename);
    EXPECT_EQ(fs::exists(big / "KVY20.DAT"), c.code == -1);
    if (*c.variant != '\0') fs::remove(big / c.variant);
    fs::remove(big / "kvytemp.$$$");
    fs::remove(big / "KVY20.DAT");
    pc::internal::ResetDos();
  }
}

// A rename onto an erased name that fails leaves the erase made, as the
// erase and then the rename would: the erased file is gone and the rename's
// error stops the program.
TEST_F(DosFileTest, FailedRenameOntoAnErasedNameStillErases) {
  WriteAll(dir.path() / "kvy20.dat", "old");
  WriteAll(dir.path() / "kvytemp.$$$", "new");
  pc::EraseFile("KVY20.DAT");
  pc::internal::SetResolvedHook([&] { fs::remove(dir.path() / "kvytemp.$$$"); });
  const auto rename = std::source_location::current();
  console->output.clear();
  const int code = ExitCodeOf([&] { pc::RenameFile("kvytemp.$$$", "kvy20.dat", rename); });
  pc::internal::SetResolvedHook(nullptr);
  EXPECT_EQ(code, static_cast<int>(pc::DosError::kFileNotFound));
  EXPECT_EQ(console->output, pc::RuntimeErrorLine(pc::DosError::kFileNotFound, rename) + "\r\n");
  EXPECT_FALSE(fs::exists(dir.path() / "kvy20.dat"));
}

// Once an entry literally named like a short name is erased, a long name may
// take that short name: a rename onto it is refused as after the erase.
TEST_F(DosFileTest, RenameOntoAnErasedShortNameSeesTheNameItFrees) {
  WriteAll(dir.path() / "LONGFI~1.TXT", "literal");
  WriteAll(dir.path() / "longfilename.txt", "long");
  WriteAll(dir.path() / "new.txt", "new");
  pc::EraseFile("LONGFI~1.TXT");
  EXPECT_EQ(ExitCodeOf([] { pc::RenameFile("NEW.TXT", "LONGFI~1.TXT"); }), 5);
  EXPECT_FALSE(fs::exists(dir.path() / "LONGFI~1.TXT"));
  EXPECT_EQ(ReadAll(dir.path() / "longfilename.txt"), "long");
  EXPECT_EQ(ReadAll(dir.path() / "new.txt"), "new");
}

// New files' folders wait for their sync without a descriptor each: one
// folder sync, when an erase in that folder reaches the host, covers them all.
TEST_F(DosFileTest, NewNamesWaitForTheirFolderSyncWithoutADescriptorEach) {
  const auto open_fds = [] {
    return std::distance(fs::directory_iterator("/proc/self/fd"), fs::directory_iterator());
  };
  fs::create_directory(dir.path() / "SUB");
  WriteAll(dir.path() / "SUB" / "a.old", "a");
  WriteAll(dir.path() / "SUB" / "b.old", "b");
  WriteAll(dir.path() / "c.old", "c");
  pc::SearchRec rec;
  pc::FindFirst("SUB\\*.*", pc::attr::kArchive, rec);  // the folder cache holds what it holds
  const auto fds_before = open_fds();
  const std::uint64_t syncs_before = pc::internal::FolderSyncs();
  for (int i = 0; i < 300; ++i) {
    pc::FileRec f;
    pc::CreateFile(f, "SUB\\N" + std::to_string(i) + ".DAT");
    pc::WriteBlock(f, "x", 1);
    pc::CloseFile(f);
  }
  EXPECT_LE(open_fds() - fds_before, 3);
  EXPECT_EQ(pc::internal::FolderSyncs(), syncs_before);
  struct Step {
    const char* erase;
    std::uint64_t folder_syncs;
  };
  const Step steps[] = {{"C.OLD", 0}, {"SUB\\A.OLD", 1}, {"SUB\\B.OLD", 0}};
  for (const Step& step : steps) {
    SCOPED_TRACE(step.erase);
    const std::uint64_t before = pc::internal::FolderSyncs();
    pc::EraseFile(step.erase);
    pc::FindFirst("*.*", pc::attr::kArchive, rec);  // the erase reaches the host
    EXPECT_EQ(pc::internal::FolderSyncs() - before, step.folder_syncs);
  }
  EXPECT_FALSE(fs::exists(dir.path() / "SUB" / "a.old"));
  EXPECT_TRUE(console->output.empty());
}

TEST_F(DosFileTest, ReportNamesTheCallSite) {
  const auto open_missing = [] {
    pc::FileRec f;
    pc::OpenFile(f, "missing.dat");
  };
  StopCode(open_missing);
  const std::string first = console->output;
  EXPECT_EQ(first.substr(0, 18), "Runtime error 002 ");
  StopCode(open_missing);
  EXPECT_EQ(console->output, first);  // the same place each time
  StopCode([] {
    pc::FileRec f;
    pc::CreateFile(f, "NOPE\\x.dat");
  });
  EXPECT_EQ(console->output.substr(0, 18), "Runtime error 003 ");
  EXPECT_NE(console->output.substr(21), first.substr(21));  // another call site
}

TEST_F(DosFileTest, InjectedFailureTouchesNothingAndFiresOnce) {
  WriteAll(dir.path() / "kvy20.dat", "keep");
  pc::FailFileOperation(3, pc::DosError::kWriteFault);
  pc::FileRec f;
  pc::CreateFile(f, "kvytemp.$$$");                               // 1
  pc::WriteBlock(f, "ab", 2);                                     // 2
  EXPECT_EQ(StopCode([&] { pc::WriteBlock(f, "cd", 2); }), 101);  // 3: not written
  pc::CloseFile(f);                                               // later operations work again
  EXPECT_EQ(ReadAll(dir.path() / "kvytemp.$$$"), "ab");

  pc::FailFileOperation(1, pc::DosError::kDriveNotReady);
  EXPECT_EQ(StopCode([] { pc::EraseFile("kvy20.dat"); }), 152);
  EXPECT_EQ(ReadAll(dir.path() / "kvy20.dat"), "keep");

  pc::FailFileOperation(2, pc::DosError::kAccessDenied);
  pc::FailFileOperation(0, pc::DosError::kAccessDenied);  // off again
  pc::EraseFile("kvy20.dat");
  pc::EraseFile("kvytemp.$$$");
  EXPECT_FALSE(fs::exists(dir.path() / "kvy20.dat"));
}

}  // namespace
}  // namespace kvytest
