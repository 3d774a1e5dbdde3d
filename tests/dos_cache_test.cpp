// The folder cache under the resolver: every answer the same as a fresh
// listing's (short names, order, attributes, lookups, errors), a folder
// changed by someone else seen at the next operation, and when a folder's
// timestamps let an unchanged fstat stand for an unchanged folder.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "platform/ascii.h"
#include "platform/dos.h"
#include "platform/dos_internal.h"
#include "platform/internal.h"
#include "support/machine_fixture.h"

namespace kvytest {
namespace {

namespace fs = std::filesystem;
constexpr std::int64_t kLater = 60'000'000'000;  // a folder read now counts as settled

class DosCacheTest : public MachineTest {
 protected:
  void SetUp() override {
    MachineTest::SetUp();
    root = fs::canonical(dir.path()) / "drive";
    fs::create_directories(root / "KVY");
    fs::create_directories(dir.path() / "outside");
    UseFolder(root);
  }

  // The folder's last change an hour ago, so the next change gives it a time
  // no earlier listing can have seen.
  static void Age(const fs::path& folder) {
    timespec times[2] = {{0, UTIME_NOW}, {}};
    clock_gettime(CLOCK_REALTIME, &times[1]);
    times[1].tv_sec -= 3600;
    ASSERT_EQ(utimensat(AT_FDCWD, folder.c_str(), times, 0), 0);
  }

  static std::vector<std::string> Search(std::string_view pattern) {
    std::vector<std::string> found;
    pc::SearchRec rec;
    for (auto r = pc::FindFirst(pattern, pc::attr::kAnyFile, rec); r == pc::DosError::kOk;
         r = pc::FindNext(rec)) {
      found.push_back(rec.name.Str() + " " + std::to_string(rec.attr) + " " +
                      std::to_string(rec.size));
    }
    return found;
  }

  // Everything DOS sees of the folder: the full search in order, then each
  // name looked up alone by search, host path and open, and a few that are
  // not there or spelled in another case.
  std::vector<std::string> Observe() {
    std::vector<std::string> seen = Search("C:\\KVY\\*.*");
    for (const std::string& line : Search("C:\\*.*")) seen.push_back(line);  // no dots first
    std::vector<std::string> names = {"kvy20.dat", "a~1.txt", "NOPE.TXT",         "LONGNA~9.TXT",
                                      "F1234.X",   "..",      "verylongname.text"};
    for (const std::string& line : Search("C:\\KVY\\*.*")) {
      const std::string name = line.substr(0, line.find(' '));
      if (!name.ends_with(".X")) names.push_back(name);  // the fillers: one of them is enough
    }
    for (const std::string& name : names) {
      const std::string path = "C:\\KVY\\" + name;
      const auto found = Search(path);
      seen.push_back(name + ": " + (found.empty() ? "-" : found.front()));
      const auto host = pc::HostPath(path);
      seen.push_back(host ? host->lexically_relative(root).string() : "no host path");
      pc::OpenedEntry e;
      seen.push_back(std::to_string(static_cast<int>(pc::OpenForReading(path, e))));
    }
    return seen;
  }

  fs::path root;
};

TEST_F(DosCacheTest, AnswersAreThoseOfAFreshListing) {
  const fs::path k = root / "KVY";
  for (const char* name :
       {"A.TXT", "a.txt", "Long Name.txt", "Long Name2.txt", "kvy20.dat", "KVY20.DAT", "Kvy20.Dat",
        "readme", "README~1", "verylongname.text", ".profile", "b.$$$"}) {
    std::ofstream(k / name) << name;
  }
  fs::create_directory(k / "Program Files");
  for (const char* name : {"A.TXT", "Zed Long.txt", "a.txt"}) std::ofstream(root / name) << name;
  fs::permissions(k / "readme", fs::perms::owner_read);
  fs::create_directory_symlink("../KVY", k / "inlink");
  fs::create_symlink("../../outside", k / "outlink");
  // Enough entries that a name looked up in a folder not yet settled is
  // found by probing its letter-case variants.
  for (int i = 0; i < 2500; ++i) std::ofstream(k / ("f" + std::to_string(i) + ".x"));

  pc::internal::SetFolderCache(false);
  const auto fresh = Observe();
  ASSERT_GT(fresh.size(), 100u);

  pc::internal::ResetDos();  // cache on, folder just changed: probes and fresh listings
  EXPECT_EQ(Observe(), fresh);
  pc::internal::SetFolderCacheClockOffset(kLater);  // settled: answers from the cache
  EXPECT_EQ(Observe(), fresh);
  EXPECT_EQ(Observe(), fresh);
}

TEST_F(DosCacheTest, SeesWhatOthersChangeBetweenOperations) {
  pc::internal::SetFolderCacheClockOffset(kLater);
  const fs::path k = root / "KVY";
  std::ofstream(k / "old.txt") << "x";
  Age(k);
  EXPECT_EQ(Search("KVY\\*.*"), (std::vector<std::string>{". 16 0", ".. 16 0", "OLD.TXT 32 1"}));

  std::ofstream(k / "new.txt") << "new";  // created
  EXPECT_EQ(Search("KVY\\NEW.TXT"), (std::vector<std::string>{"NEW.TXT 32 3"}));
  Age(k);
  EXPECT_EQ(Search("KVY\\NEW.TXT").size(), 1u);

  fs::rename(k / "new.txt", k / "Renamed Long.txt");  // renamed
  EXPECT_TRUE(Search("KVY\\NEW.TXT").empty());
  EXPECT_EQ(Search("KVY\\RENAME~1.TXT"), (std::vector<std::string>{"RENAME~1.TXT 32 3"}));
  Age(k);
  EXPECT_EQ(pc::HostPath("KVY\\RENAME~1.TXT"), k / "Renamed Long.txt");

  fs::remove(k / "Renamed Long.txt");  // deleted
  pc::FileRec f;
  EXPECT_EQ(ExitCodeOf([&] { pc::OpenFile(f, "KVY\\RENAME~1.TXT"); }), 2);
  Age(k);
  EXPECT_EQ(pc::ChangeDir("KVY"), pc::DosError::kOk);

  // The folder itself replaced: another inode under the same name.
  fs::rename(k, root / "GONE");
  fs::create_directory(k);
  std::ofstream(k / "other.txt") << "other";
  EXPECT_EQ(Search("C:\\KVY\\*.*"),
            (std::vector<std::string>{". 16 0", ".. 16 0", "OTHER.TXT 32 5"}));
  EXPECT_EQ(Search("C:\\KVY\\OLD.TXT"), std::vector<std::string>{});
}

struct StampCase {
  const char* release;
  std::uint64_t fs_type;
  const char* mount_type;
  bool fine;
  friend std::ostream& operator<<(std::ostream& os, const StampCase& c) {
    return os << c.release << " type " << std::hex << c.fs_type << std::dec << " (" << c.mount_type
              << ")";
  }
};

TEST(FolderStampsTest, FineChangeTimesOnlyWhereKernelAndFileSystemGiveThem) {
  constexpr std::uint64_t kExt = 0xEF53, kXfs = 0x58465342, kBtrfs = 0x9123683E,
                          kTmpfs = 0x01021994, kNfs = 0x6969, kFat = 0x4d44, kOverlay = 0x794c7630;
  const StampCase cases[] = {
      {"6.13.0", kTmpfs, "", true},
      {"6.18.44-fc-v4990", kExt, "ext4", true},
      {"6.13.0-rc1", kXfs, "", true},
      {"7.0.1", kBtrfs, "", true},
      {"10.2.0", kTmpfs, "", true},
      {"6.12.9", kTmpfs, "", false},  // before fine change times
      {"5.15.0-91-generic", kExt, "ext4", false},
      {"6.18.0", kExt, "ext3", false},  // same magic, other driver
      {"6.18.0", kExt, "ext2", false},
      {"6.18.0", kExt, "", false},  // mount not found
      {"6.18.0", kNfs, "", false},
      {"6.18.0", kFat, "", false},
      {"6.18.0", kOverlay, "", false},
      {"", kTmpfs, "", false},
      {"6", kTmpfs, "", false},
      {"6.x", kTmpfs, "", false},
      {"garbage", kTmpfs, "", false},
  };
  for (const StampCase& c : cases) {
    EXPECT_EQ(pc::dosimpl::FineChangeTimes(c.release, c.fs_type, c.mount_type), c.fine) << c;
  }
}

struct OtherProcessCase {
  const char* name;
  int fillers;  // a small folder: lookups in its view; a large one: probes
  bool coarse;  // timestamps treated as coarse, whatever the file system gives
  friend std::ostream& operator<<(std::ostream& os, const OtherProcessCase& c) {
    return os << c.name;
  }
};

// Runs `change` in a child process and waits for it.
void InOtherProcess(const std::function<bool()>& change) {
  const pid_t pid = fork();
  if (pid == 0) _exit(change() ? 0 : 1);
  int status = -1;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

TEST_F(DosCacheTest, SeesAChangeByAnotherProcessRightAfterARead) {
  const OtherProcessCase cases[] = {
      {"small folder, timestamps as given", 0, false},
      {"small folder, coarse timestamps", 0, true},
      {"large folder, timestamps as given", 3000, false},
      {"large folder, coarse timestamps", 3000, true},
  };
  const fs::path k = root / "KVY";
  for (const OtherProcessCase& c : cases) {
    SCOPED_TRACE(c);
    fs::remove_all(k);
    fs::create_directory(k);
    for (int i = 0; i < c.fillers; ++i) std::ofstream(k / ("f" + std::to_string(i) + ".x"));
    pc::internal::ResetDos();
    pc::dosimpl::SetCoarseStampsOnly(c.coarse);
    // Each round reads the folder (as a lookup and a search) and at once has
    // another process change it: the next lookup must see the change, even
    // within one tick of a coarse clock.
    for (int round = 0; round < 10; ++round) {
      const std::string lower = "n" + std::to_string(round) + ".txt";
      const std::string upper = "N" + std::to_string(round) + ".txt";
      const std::string dos = "KVY\\N" + std::to_string(round) + ".TXT";
      EXPECT_TRUE(Search(dos).empty());
      EXPECT_TRUE(Search(dos).empty());  // the kept answer
      InOtherProcess([&] {
        const int fd = open((k / lower).c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
        return fd >= 0 && close(fd) == 0;
      });
      EXPECT_EQ(Search(dos).size(), 1u);
      EXPECT_EQ(pc::HostPath(dos), k / lower);
      // A variant earlier in byte order now takes the DOS name.
      InOtherProcess([&] { return rename((k / lower).c_str(), (k / upper).c_str()) == 0; });
      EXPECT_EQ(pc::HostPath(dos), k / upper);
      InOtherProcess([&] { return unlink((k / upper).c_str()) == 0; });
      EXPECT_TRUE(Search(dos).empty());
      pc::FileRec f;
      EXPECT_EQ(ExitCodeOf([&] { pc::OpenFile(f, dos); }), 2);
    }
  }
}

// The host name DOS sees under `dos_name` (no '~') in `folder`, by listing
// it: the first letter-case variant in byte order.
std::optional<fs::path> FirstVariant(const fs::path& folder, std::string_view dos_name) {
  std::optional<fs::path> first;
  for (const auto& entry : fs::directory_iterator(folder)) {
    const std::string name = entry.path().filename().string();
    if (pc::EqualIgnoringAsciiCase(name, dos_name) && (!first || name < first->filename())) {
      first = entry.path();
    }
  }
  return first;
}

// Changes to the letter-case variants of a few names in a large folder, made
// by this process on the host, by another process and through DOS, one after
// another: after each, every name's answer is what a listing gives. Where the
// folder is watched, a name whose variants did not change costs no probe.
TEST_F(DosCacheTest, KeptAnswersFollowEveryChangeInALargeFolder) {
  const fs::path k = root / "KVY";
  for (int i = 0; i < 3000; ++i) std::ofstream(k / ("f" + std::to_string(i) + ".x"));
  const std::vector<std::string> dos_names = {"AB.C", "AB.D", "XY.Z"};
  const std::vector<std::string> hosts = {"AB.C", "Ab.c", "ab.C", "ab.c", "AB.D",
                                          "aB.d", "ab.d", "XY.Z", "xy.z"};
  std::uint32_t seed = 12345;
  const auto next = [&](std::uint32_t n) {
    seed = seed * 1103515245u + 12345u;
    return (seed >> 16) % n;
  };
  const auto check = [&](int step) {
    for (const std::string& dos : dos_names) {
      const std::string path = "C:\\KVY\\" + dos;
      const bool shown = !Search(path).empty();  // settles a pending erase first
      const auto expected = FirstVariant(k, dos);
      ASSERT_EQ(shown, expected.has_value()) << dos << " after step " << step;
      if (expected) {
        ASSERT_EQ(pc::HostPath(path), expected) << dos << " after step " << step;
      }
    }
  };
  for (int step = 0; step < 300; ++step) {
    const std::string host = hosts[next(hosts.size())];
    const fs::path path = k / host;
    const bool exists = fs::exists(path);
    const auto dos = "C:\\KVY\\" + pc::UpperAscii(host);
    switch (next(4)) {
      case 0:  // this process, on the host
        if (exists) {
          fs::remove(path);
        } else {
          std::ofstream(path) << step;
        }
        break;
      case 1: {  // another process: a rename to another name, or a create
        const fs::path to = k / hosts[next(hosts.size())];
        InOtherProcess([&] {
          if (!exists) return close(open(path.c_str(), O_WRONLY | O_CREAT, 0644)) == 0;
          return rename(path.c_str(), to.c_str()) == 0;
        });
        break;
      }
      case 2: {  // DOS: a new file where no variant shows, else an erase of the one shown
        if (!FirstVariant(k, host)) {
          pc::FileRec f;
          pc::CreateFile(f, dos);
          pc::CloseFile(f);
        } else {
          pc::EraseFile(dos);
        }
        break;
      }
      default:  // DOS: a rename onto another name when one shows and the other does not
        const std::string other = dos_names[next(dos_names.size())];
        if (FirstVariant(k, host) && !FirstVariant(k, other)) {
          pc::RenameFile(dos, "C:\\KVY\\" + other);
        }
        break;
    }
    check(step);
  }
  struct statfs fs {};
  ASSERT_EQ(statfs(k.c_str(), &fs), 0);
  if (pc::dosimpl::ReportsEveryChange(static_cast<std::uint64_t>(fs.f_type))) {
    const std::uint64_t before = pc::dosimpl::ProbesMade();
    std::ofstream(k / "ab.d") << "d";
    fs::remove(k / "xy.z");
    EXPECT_EQ(pc::HostPath("C:\\KVY\\AB.C"), FirstVariant(k, "AB.C"));
    EXPECT_EQ(pc::dosimpl::ProbesMade(), before);
  }
}

}  // namespace
}  // namespace kvytest
