// Drives over host folders: resolving DOS paths inside their drive, short
// names back to host entries, DOS forms of host paths, current folders, the
// program's path and its arguments.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <ostream>
#include <set>
#include <string>

#include "platform/dos.h"
#include "platform/internal.h"
#include "support/machine_fixture.h"

namespace kvytest {
namespace {

namespace fs = std::filesystem;

// drive/ is drive C:; outside/ beside it must stay out of reach.
//   drive/KVY/kvy20.dat  drive/Program Files/app.exe  drive/inlink -> KVY
//   drive/outlink -> ../outside  drive/outfile.txt -> ../outside/secret.txt
class DosDriveTest : public MachineTest {
 protected:
  // The root is made canonical because tests compare it with the process's current folder, which
  // the system reports with links resolved. Link targets are relative to the folder that holds the
  // link, so "../outside" in drive/ means the folder beside it. UseFolder comes last, when the
  // tree it serves is complete.
  void SetUp() override {
    MachineTest::SetUp();
    root = fs::canonical(dir.path()) / "drive";
    fs::create_directories(root / "KVY");
    fs::create_directories(root / "Program Files");
    fs::create_directories(dir.path() / "outside");
    std::ofstream(root / "KVY" / "kvy20.dat") << "data";
    std::ofstream(root / "Program Files" / "app.exe") << "app";
    std::ofstream(dir.path() / "outside" / "secret.txt") << "secret";
    fs::create_directory_symlink("KVY", root / "inlink");
    fs::create_directory_symlink("../outside", root / "outlink");
    fs::create_symlink("../outside/secret.txt", root / "outfile.txt");
    UseFolder(root);
  }
  // The host process's own folder, as opposed to the DOS current folder that CurrentDir gives.
  std::string Cwd() { return fs::current_path().string(); }

  fs::path root;
};

TEST_F(DosDriveTest, PathsResolveInsideTheirDrive) {
  struct Case {
    const char* dos;
    const char* host;  // below the drive's folder; "-" = no host path
  };
  // Only the last name may be missing: \KVY\new.txt still has a host path, \NOPE\x has none. A
  // missing last name is cut to 8.3, so verylongname.text becomes verylong.tex. With .. stopping
  // at the root, C:\..\outside\secret.txt means \outside\secret.txt within the drive, where no
  // such folder exists.
  const Case cases[] = {
      {"C:\\KVY\\KVY20.DAT", "KVY/kvy20.dat"},
      {"c:\\kvy\\Kvy20.dat", "KVY/kvy20.dat"},
      {"C:/KVY/kvy20.dat", "KVY/kvy20.dat"},
      {"KVY\\kvy20.dat", "KVY/kvy20.dat"},
      {"C:KVY\\kvy20.dat", "KVY/kvy20.dat"},
      {"\\KVY\\new.txt", "KVY/new.txt"},  // a new name keeps its spelling
      {"C:\\KVY\\verylongname.text", "KVY/verylong.tex"},
      {"C:\\PROGRA~1\\APP.EXE", "Program Files/app.exe"},
      {"C:\\inlink\\kvy20.dat", "inlink/kvy20.dat"},  // a link within the drive
      {"C:\\KVY\\..\\..\\..\\KVY\\kvy20.dat", "KVY/kvy20.dat"},
      {"..\\..\\x.txt", "x.txt"},
      {"C:\\..\\outside\\secret.txt", "-"},  // .. at the root stays at the root
      {"C:\\outlink\\secret.txt", "-"},      // a link leading out is not followed
      {"C:\\Program Files\\app.exe", "-"},   // a long name is no DOS name
      {"C:\\KVY\\kvy20.dat\\x", "-"},        // a file is no folder
      {"C:\\NOPE\\x", "-"},
      {"C:\\KVY\\...\\x", "-"},
      {"A:\\x", "-"},  // nothing on A:
      {"C:\\", "."},
  };
  for (const Case& c : cases) {
    const auto host = pc::HostPath(c.dos);
    if (std::string(c.host) == "-") {
      EXPECT_FALSE(host) << c.dos << " gave " << host->string();
    } else {
      ASSERT_TRUE(host) << c.dos;
      // The comparison is purely textual, so a path that goes through inlink must come back
      // spelled that way and not as KVY. For the drive's root itself the relative path is ".".
      EXPECT_EQ(host->lexically_relative(root), fs::path(c.host).lexically_normal()) << c.dos;
    }
  }
}

TEST_F(DosDriveTest, LinksLeadingOutAreNotThere) {
  // Reads the file afresh at each call, so that the check at the end sees what is on disk after
  // the attempts.
  const auto secret = [&] {
    std::ifstream in(dir.path() / "outside" / "secret.txt");
    return std::string(std::istreambuf_iterator<char>(in), {});
  };
  pc::FileRec f;
  EXPECT_EQ(ExitCodeOf([&] { pc::OpenFile(f, "OUTFILE.TXT"); }), 2);
  // Creating differs from opening: the name is taken by the link, so the answer is access denied
  // (5) and not file not found (2). The target must not be truncated either, which the last check
  // of this test shows.
  EXPECT_EQ(ExitCodeOf([&] { pc::CreateFile(f, "outfile.txt"); }), 5);
  pc::SearchRec rec;
  EXPECT_NE(pc::FindFirst("C:\\OUTLINK\\*.*", pc::attr::kAnyFile, rec), pc::DosError::kOk);
  EXPECT_EQ(pc::ChangeDir("outlink"), pc::DosError::kPathNotFound);
  EXPECT_EQ(secret(), "secret");
}

struct LinkCase {
  const char* dos;
  bool found;  // opened as the drive's KVY\KVY20.DAT
  friend std::ostream& operator<<(std::ostream& out, const LinkCase& c) { return out << c.dos; }
};

// Links are followed by walking their targets inside the drive, however
// they are spelled; whatever leads out, dangles or loops is not there.
TEST_F(DosDriveTest, LinksAreFollowedOnlyInsideTheDrive) {
  // Each target is resolved from the link's own folder: "../drive/KVY" leaves drive/ and comes
  // back in, while same.dat and via.txt sit in KVY and so need one ".." to reach the drive's root.
  fs::create_directory_symlink(root / "KVY", root / "abslink");       // absolute, inside
  fs::create_directory_symlink("../drive/KVY", root / "backin");      // out and back in
  fs::create_directory_symlink("inlink", root / "chain");             // a link to a link
  fs::create_directory_symlink("KVY/../KVY/.", root / "dotted");      // dots on the way
  fs::create_symlink("../KVY/kvy20.dat", root / "KVY" / "same.dat");  // a file link
  fs::create_symlink("../outfile.txt", root / "KVY" / "via.txt");     // to a link leading out
  fs::create_symlink((dir.path() / "outside" / "secret.txt").string(), root / "abs.txt");
  fs::create_symlink("loop2", root / "loop1");
  fs::create_symlink("loop1", root / "loop2");
  fs::create_symlink("nothere", root / "dangling");
  const LinkCase cases[] = {
      {"C:\\ABSLINK\\KVY20.DAT", true}, {"C:\\BACKIN\\KVY20.DAT", true},
      {"C:\\CHAIN\\KVY20.DAT", true},   {"C:\\DOTTED\\KVY20.DAT", true},
      {"C:\\KVY\\SAME.DAT", true},      {"C:\\KVY\\VIA.TXT", false},
      {"C:\\ABS.TXT", false},           {"C:\\LOOP1", false},
      {"C:\\DANGLING", false},          {"C:\\OUTLINK\\SECRET.TXT", false},
  };
  for (const LinkCase& c : cases) {
    pc::OpenedEntry e;
    // The error is only compared with kOk here, since the refused rows differ in kind: some fail
    // at a folder, others at the last name.
    const pc::DosError error = pc::OpenForReading(c.dos, e);
    EXPECT_EQ(error == pc::DosError::kOk, c.found) << c;
    char buffer[8] = {};
    if (error == pc::DosError::kOk) {
      // Four bytes are exactly "data". The buffer is zeroed and larger than that, so it can be
      // read as a C string.
      EXPECT_EQ(pread(e.fd.get(), buffer, sizeof buffer, 0), 4) << c;
      EXPECT_EQ(std::string(buffer), "data") << c;
    }
  }
  pc::SearchRec rec;
  EXPECT_EQ(pc::FindFirst("C:\\BACKIN\\KVY20.DAT", pc::attr::kArchive, rec), pc::DosError::kOk);
  EXPECT_EQ(pc::ChangeDir("C:\\CHAIN"), pc::DosError::kOk);
  // Entering C:\CHAIN goes through two links, chain to inlink to KVY, and the host process ends up
  // in the real folder.
  EXPECT_EQ(Cwd(), (root / "KVY").string());
}

TEST_F(DosDriveTest, OpenForReadingOpensOnlyOrdinaryFilesInsideTheDrive) {
  // Opening a FIFO for reading normally waits for a writer, and none ever comes here; the open has
  // to return at once and refuse it.
  ASSERT_EQ(mkfifo((root / "KVY" / "pipe").c_str(), 0600), 0);  // must not hang
  struct Case {
    const char* dos;
    pc::DosError error;
    const char* dos_path;  // when kOk
    const char* content;
  };
  // The returned DOS path is in upper case with short names and keeps a link's own name, INLINK
  // rather than KVY. Among the errors, a last name that is missing or no ordinary file gives
  // kFileNotFound; a bad name, a missing folder or an empty drive gives kPathNotFound.
  const Case cases[] = {
      {"c:\\kvy\\Kvy20.dat", pc::DosError::kOk, "C:\\KVY\\KVY20.DAT", "data"},
      {"\\inlink\\KVY20.DAT", pc::DosError::kOk, "C:\\INLINK\\KVY20.DAT", "data"},
      {"C:\\PROGRA~1\\APP.EXE", pc::DosError::kOk, "C:\\PROGRA~1\\APP.EXE", "app"},
      {"C:\\OUTFILE.TXT", pc::DosError::kFileNotFound, "", ""},
      {"C:\\KVY", pc::DosError::kFileNotFound, "", ""},
      {"C:\\KVY\\PIPE", pc::DosError::kFileNotFound, "", ""},
      {"C:\\KVY\\NONE.DAT", pc::DosError::kFileNotFound, "", ""},
      {"C:\\OUTLINK\\SECRET.TXT", pc::DosError::kPathNotFound, "", ""},
      {"C:\\NOPE\\X", pc::DosError::kPathNotFound, "", ""},
      {"C:\\KVY\\A+B", pc::DosError::kPathNotFound, "", ""},
      {"A:\\X", pc::DosError::kPathNotFound, "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.dos);
    // Declared inside the loop so that each row starts without a descriptor, which the check for
    // refused rows depends on.
    pc::OpenedEntry e;
    ASSERT_EQ(pc::OpenForReading(c.dos, e), c.error);
    if (c.error != pc::DosError::kOk) {
      EXPECT_FALSE(e.fd);
      continue;
    }
    EXPECT_EQ(e.dos_path, c.dos_path);
    EXPECT_TRUE(S_ISREG(e.st.st_mode));
    char buffer[16] = {};
    // A full read must give as many bytes as the reported size, so e.st describes the file that
    // was really opened. The contents are far shorter than the zeroed buffer, which leaves a
    // terminator for the next check.
    EXPECT_EQ(pread(e.fd.get(), buffer, sizeof buffer, 0), e.st.st_size);
    EXPECT_EQ(std::string(buffer), c.content);
    // The descriptor must carry the close-on-exec flag, or a program started while it is open
    // would inherit it.
    EXPECT_NE(fcntl(e.fd.get(), F_GETFD) & FD_CLOEXEC, 0);
  }
}

// What is swapped for a link leading out, between an operation's resolution
// of its names and its use of them.
enum class Swap { kFile, kFolder };

struct SwapCase {
  const char* what;
  Swap swap;
  std::function<int()> operation;  // gives the exit code, -1 when it returned
  // Rows that run under ExitCodeOf succeed with -1. The read rows return the DosError as a number
  // instead, so success there is 0.
  int code;
  friend std::ostream& operator<<(std::ostream& out, const SwapCase& c) { return out << c.what; }
};

// The hook runs between name lookup and use. A file swapped for a link must be refused, whereas
// after a folder swap the operation must carry on in the folder it had already found, now called
// OLD. In both cases the outside folder has to stay as it was.
TEST_F(DosDriveTest, NothingSwappedInAfterResolutionIsFollowedOut) {
  const fs::path outside = dir.path() / "outside";
  // Comparing names catches what the content check on victim.dat cannot: a NEW.DAT created
  // outside, a MOVED.DAT renamed there, or victim.dat erased.
  const auto listing = [](const fs::path& folder) {
    std::set<std::string> names;
    for (const auto& e : fs::directory_iterator(folder)) names.insert(e.path().filename());
    return names;
  };
  // If the write got out, it would show: an opened outside file would read "Xutside", and a
  // created one would be cut to "X".
  const auto write_through = [this](std::string_view name, bool create) {
    return ExitCodeOf([&] {
      pc::FileRec f;
      if (create) {
        pc::CreateFile(f, name);
      } else {
        pc::OpenFile(f, name);
      }
      pc::WriteBlock(f, "X", 1);
      pc::CloseFile(f);
    });
  };
  const auto read_through = [](std::string_view name) {
    pc::OpenedEntry e;
    const pc::DosError error = pc::OpenForReading(name, e);
    char buffer[16] = {};
    if (error == pc::DosError::kOk) {
      // The two files differ in length, so this count already tells them apart: 6 for "inside", 7
      // for "outside".
      EXPECT_EQ(pread(e.fd.get(), buffer, sizeof buffer, 0), 6);
      EXPECT_EQ(std::string(buffer), "inside");
    }
    return static_cast<int>(error);
  };
  // The refusals follow the usual numbers for a link leading out: 2 when opening or reading, 5
  // when creating over it.
  const SwapCase cases[] = {
      {"open, file swapped", Swap::kFile, [&] { return write_through("SUB\\VICTIM.DAT", false); },
       2},
      {"open, folder swapped", Swap::kFolder,
       [&] { return write_through("SUB\\VICTIM.DAT", false); }, -1},
      {"create over, file swapped", Swap::kFile,
       [&] { return write_through("SUB\\VICTIM.DAT", true); }, 5},
      {"create over, folder swapped", Swap::kFolder,
       [&] { return write_through("SUB\\VICTIM.DAT", true); }, -1},
      {"create new, folder swapped", Swap::kFolder,
       [&] { return write_through("SUB\\NEW.DAT", true); }, -1},
      {"erase, folder swapped", Swap::kFolder,
       [&] { return ExitCodeOf([] { pc::EraseFile("SUB\\VICTIM.DAT"); }); }, -1},
      {"rename, folder swapped", Swap::kFolder,
       [&] { return ExitCodeOf([] { pc::RenameFile("SUB\\VICTIM.DAT", "SUB\\MOVED.DAT"); }); }, -1},
      {"read, file swapped", Swap::kFile, [&] { return read_through("SUB\\VICTIM.DAT"); }, 2},
      {"read, folder swapped", Swap::kFolder, [&] { return read_through("SUB\\VICTIM.DAT"); }, 0},
  };
  for (const SwapCase& c : cases) {
    SCOPED_TRACE(c.what);
    // After a folder swap SUB is a link, and remove_all deletes the link without touching the
    // outside folder. OLD must go as well, because a folder cannot be renamed onto one that still
    // has entries.
    fs::remove_all(root / "SUB");
    fs::remove_all(root / "OLD");
    fs::create_directory(root / "SUB");
    std::ofstream(root / "SUB" / "victim.dat") << "inside";
    std::ofstream(outside / "victim.dat") << "outside";
    pc::internal::SetResolvedHook([&] {
      // A second run in the same row would move the link instead of the original, or try to rename
      // SUB onto the existing OLD.
      pc::internal::SetResolvedHook(nullptr);  // once
      if (c.swap == Swap::kFile) {
        fs::rename(root / "SUB" / "victim.dat", root / "SUB" / "kept.dat");
        // This link lives in SUB, so it takes two steps up to reach outside/; the folder link
        // below lives in the drive's root and needs one.
        fs::create_symlink("../../outside/victim.dat", root / "SUB" / "victim.dat");
      } else {
        fs::rename(root / "SUB", root / "OLD");
        fs::create_directory_symlink("../outside", root / "SUB");
      }
    });
    EXPECT_EQ(c.operation(), c.code);
    // Covers an operation that never reached the hook: the lambda refers to this row and must not
    // fire in a later one.
    pc::internal::SetResolvedHook(nullptr);
    pc::internal::ResetDos();  // closes what a stopped case left open
    std::ifstream in(outside / "victim.dat");
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "outside");
    EXPECT_EQ(listing(outside), (std::set<std::string>{"secret.txt", "victim.dat"}));
    fs::remove(outside / "victim.dat");
  }
}

TEST(UniqueFdTest, ClosesWhatItOwnsOnceAndOnlyThat) {
  // F_GETFD fails on a number that is not open, so it tests a descriptor without changing it.
  const auto is_open = [](int fd) { return fcntl(fd, F_GETFD) != -1; };
  int raw = open("/dev/null", O_RDONLY | O_CLOEXEC);
  {
    // Ownership passes from a to b by construction and from b to c by assignment. All three are
    // destroyed at the end of the block, yet only c still holds the descriptor.
    pc::UniqueFd a(raw);
    pc::UniqueFd b(std::move(a));
    EXPECT_FALSE(a);
    EXPECT_EQ(b.get(), raw);
    pc::UniqueFd c;
    c = std::move(b);
    EXPECT_TRUE(is_open(raw));
  }
  EXPECT_FALSE(is_open(raw));  // closed when its last owner went

  raw = open("/dev/null", O_RDONLY | O_CLOEXEC);
  pc::UniqueFd d(raw);
  EXPECT_EQ(d.release(), raw);
  // After release() d owns nothing, so this reset has nothing to close.
  d.reset();
  EXPECT_TRUE(is_open(raw));  // released: the caller's to close
  d.reset(raw);
  // The argument is opened before reset closes the old descriptor, so the new one cannot be given
  // the same number. That makes the check below meaningful: raw is closed and not reused.
  d.reset(open("/dev/null", O_RDONLY | O_CLOEXEC));
  EXPECT_FALSE(is_open(raw));
}

TEST_F(DosDriveTest, HostPathsInDosForm) {
  // The reverse of HostPath: each host name is replaced by the DOS name it has in its folder,
  // hence PROGRA~1.
  EXPECT_EQ(pc::DosPathOf(root / "Program Files" / "app.exe"), "C:\\PROGRA~1\\APP.EXE");
  EXPECT_EQ(pc::DosPathOf(root / "KVY" / "kvy20.dat"), "C:\\KVY\\KVY20.DAT");
  EXPECT_EQ(pc::DosPathOf(root / "KVY" / "kvy20"), "C:\\KVY\\KVY20");  // not there yet
  EXPECT_EQ(pc::DosPathOf(root), "C:\\");
  EXPECT_FALSE(pc::DosPathOf(dir.path() / "outside" / "secret.txt"));

  // Nested drives: the longest root wins.
  setenv("KVY_DRIVES", ("C=" + root.string() + ";D=" + (root / "KVY").string()).c_str(), 1);
  // Makes the new KVY_DRIVES count. The folder KVY now lies under both C: and D:, and D:'s root is
  // the longer match, so kvy20.dat moves to D:\KVY20.DAT while Program Files stays on C:.
  pc::internal::ResetDos();
  EXPECT_EQ(pc::DosPathOf(root / "KVY" / "kvy20.dat"), "D:\\KVY20.DAT");
  EXPECT_EQ(pc::DosPathOf(root / "Program Files"), "C:\\PROGRA~1");
}

TEST_F(DosDriveTest, DefaultDrivesAreRootAndHome) {
  const char* old_home = std::getenv("HOME");
  // Copied before HOME is changed, since setenv may invalidate the text that getenv pointed to.
  const std::string saved = old_home ? old_home : "";
  setenv("HOME", root.c_str(), 1);
  unsetenv("KVY_DRIVES");
  pc::internal::ResetDos();
  // With no drive list, C: is the host's root and D: the home folder; A: and B: stay empty. Drive
  // letters are accepted in either case.
  EXPECT_EQ(pc::DriveRoot('C'), fs::path("/"));
  EXPECT_EQ(pc::DriveRoot('d'), root);
  EXPECT_FALSE(pc::DriveRoot('A'));
  EXPECT_FALSE(pc::DriveRoot('B'));
  // Both "/" and the home folder contain the process's folder, which SetUp placed at root, so the
  // longer one decides and D: is current at its own root.
  EXPECT_EQ(pc::CurrentDrive(), 'D');  // the longest root covering the host's folder
  EXPECT_EQ(pc::CurrentDir('D'), "D:");
  if (old_home) setenv("HOME", saved.c_str(), 1);
}

TEST_F(DosDriveTest, CurrentFoldersFollowCdAndTheHostFolder) {
  EXPECT_EQ(pc::CurrentDrive(), 'C');
  EXPECT_EQ(pc::CurrentDir('C'), "C:");
  // The folder exists, but only its short name is a DOS name, so the long spelling is refused and
  // the current folder stays put.
  EXPECT_EQ(pc::ChangeDir("program files"), pc::DosError::kPathNotFound);
  EXPECT_EQ(pc::ChangeDir("progra~1"), pc::DosError::kOk);
  EXPECT_EQ(pc::CurrentDir('C'), "C:\\PROGRA~1");
  EXPECT_EQ(Cwd(), (root / "Program Files").string());  // a child inherits it
  EXPECT_EQ(pc::HostPath("app.exe"), root / "Program Files" / "app.exe");
  // From \PROGRA~1 the first ".." reaches the root, the second stays there, and then KVY is
  // entered.
  EXPECT_EQ(pc::ChangeDir("..\\..\\kvy"), pc::DosError::kOk);
  EXPECT_EQ(pc::CurrentDir('C'), "C:\\KVY");
  EXPECT_EQ(pc::ChangeDir("C:\\NOPE"), pc::DosError::kPathNotFound);
  EXPECT_EQ(pc::CurrentDir('C'), "C:\\KVY");
  EXPECT_FALSE(pc::SetCurrentDrive('A'));

  // A second drive keeps its own folder; the host follows the current drive.
  setenv("KVY_DRIVES", ("C=" + root.string() + ";D=" + (root / "KVY").string()).c_str(), 1);
  // Drops the remembered folders, so the current drive and folder are worked out again from the
  // host process's folder.
  pc::internal::ResetDos();
  EXPECT_EQ(pc::CurrentDrive(), 'D');  // the host is in drive/KVY: the root of D:
  EXPECT_EQ(pc::ChangeDir("C:\\PROGRA~1"), pc::DosError::kOk);
  EXPECT_EQ(Cwd(), (root / "KVY").string());  // not the current drive: host stays
  // Switching moves the host process to the folder C: has remembered since the ChangeDir above.
  EXPECT_TRUE(pc::SetCurrentDrive('c'));
  EXPECT_EQ(pc::CurrentDrive(), 'C');
  EXPECT_EQ(Cwd(), (root / "Program Files").string());
  // One entry for each drive with its folder counted from the drive's root, a lone backslash being
  // the root itself, then "*=" with the current drive.
  EXPECT_EQ(pc::CurrentDirsForChild(), "C=\\PROGRA~1;D=\\;*=C");
}

TEST_F(DosDriveTest, ChildTakesTheFoldersItWasGiven) {
  ASSERT_EQ(pc::ChangeDir("KVY"), pc::DosError::kOk);
  // This text is what a child program finds in KVY_CWD; the rest of the test plays that child by
  // setting the variable and resetting.
  const std::string given = pc::CurrentDirsForChild();
  EXPECT_EQ(given, "C=\\KVY;*=C");
  setenv("KVY_CWD", given.c_str(), 1);

  // Started in that folder: the folders come from KVY_CWD.
  pc::internal::ResetDos();
  EXPECT_EQ(pc::CurrentDir('C'), "C:\\KVY");

  // Started elsewhere: KVY_CWD no longer names the host's folder and is ignored.
  fs::current_path(root / "Program Files");
  pc::internal::ResetDos();
  EXPECT_EQ(pc::CurrentDir('C'), "C:\\PROGRA~1");

  // Taken at its word, this text names the root of C:, since ".." stops there, while the process
  // is in Program Files. The host's folder has to win.
  setenv("KVY_CWD", "C=\\..\\..;*=C", 1);  // odd text resolves inside, or is ignored
  pc::internal::ResetDos();
  EXPECT_EQ(pc::CurrentDir('C'), "C:\\PROGRA~1");
  unsetenv("KVY_CWD");
}

TEST_F(DosDriveTest, ProgramPathAndArguments) {
  // The program's file need not exist; its name is simply put in DOS form, and parameter 0 gives
  // the same text.
  pc::SetProgramHostPath(root / "KVY" / "kvy20");
  EXPECT_EQ(pc::ProgramPath(), "C:\\KVY\\KVY20");
  EXPECT_EQ(pc::ParamStr(0), "C:\\KVY\\KVY20");

  // Words are split at blanks, tabs and control characters, not at the bounds of argv, so two
  // arguments give four parameters. The last literal is in two pieces because a hex escape takes
  // every hex digit that follows: "\x01fourth" would swallow the f.
  const char* argv[] = {"kvy20", "  MarkWord\tsecond",
                        "third\x01"
                        "fourth"};
  pc::SetCommandLine(3, const_cast<char**>(argv));
  EXPECT_EQ(pc::ParamStr(1), "MarkWord");
  EXPECT_EQ(pc::ParamStr(2), "second");
  EXPECT_EQ(pc::ParamStr(3), "third");
  EXPECT_EQ(pc::ParamStr(4), "fourth");
  EXPECT_EQ(pc::ParamStr(5), "");
  // A count of 1 leaves only the program's name, and the parameters set before must be forgotten.
  pc::SetCommandLine(1, const_cast<char**>(argv));
  EXPECT_EQ(pc::ParamStr(1), "");

  pc::SetProgramHostPath(dir.path() / "outside" / "kvy20");
  // A program outside every drive has no DOS path. The stop has exit code 1 and its own message
  // rather than a numbered run-time error, and that message is all the console received during
  // this test.
  EXPECT_EQ(ExitCodeOf([] { pc::ProgramPath(); }), 1);
  EXPECT_EQ(console->output, "The program's folder is on no drive: " +
                                 (dir.path() / "outside" / "kvy20").string() + "\r\n");
}

}  // namespace
}  // namespace kvytest
