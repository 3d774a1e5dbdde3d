// DOS services over the host's folders. Every DOS path is resolved inside its
// drive's host folder by reading each folder on the way and matching its
// entries' DOS names, so no spelling of a path can name anything the drive's
// folder does not hold. The pure rules live in dos_names and dos_rules.
#include "platform/dos.h"

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <set>
#include <system_error>
#include <utility>
#include <vector>

#include "platform/crt.h"
#include "platform/dos_names.h"
#include "platform/dos_rules.h"
#include "platform/internal.h"
#include "platform/machine.h"

namespace pc {

namespace fs = std::filesystem;
using dosrules::HostCall;

// ---- State -------------------------------------------------------------------

namespace {

// One drive letter's place on the host. An empty `cwd` stands for the drive's root, and the other
// fields mean nothing until `mapped` is set.
struct Drive {
  bool mapped = false;
  fs::path root;                 // canonical host folder
  std::vector<std::string> cwd;  // DOS names of the current folder below the root
};

// Everything a reset has to forget sits in this one object, so ResetDos can replace it whole.
// `ready` makes EnsureReady fill it at first use.
struct DosState {
  bool ready = false;
  std::array<Drive, 26> drives;
  char current = 'C';
  dosrules::UserIdentity user;
  std::vector<std::string> args;  // argv[1..]
  std::optional<fs::path> program_host;
  // Operations left until the injected fault strikes; 0 means none is set.
  int fail_countdown = 0;
  DosError fail_error = DosError::kOk;
  std::set<int> open_fds;  // closed by a reset, so a stopped test leaks nothing
};

DosState g_dos;
unsigned g_generation = 0;  // searches of an earlier reset are over

// Takes either letter case. A character that is no letter and a letter without a mapping both give
// null, so callers need a single test.
Drive* DriveOf(char letter) {
  if (letter >= 'a' && letter <= 'z') letter = static_cast<char>(letter - 'a' + 'A');
  if (letter < 'A' || letter > 'Z') return nullptr;
  Drive& d = g_dos.drives[static_cast<std::size_t>(letter - 'A')];
  return d.mapped ? &d : nullptr;
}

// A comparison of text only, so both paths must already be canonical. The character after the
// prefix has to be a slash: with root "/data/c", "/data/c/x" is inside but "/data/c2" is not. The
// root "/" needs its own case because it already ends in that slash.
bool IsInside(const fs::path& path, const fs::path& root) {
  const std::string& r = root.native();
  const std::string& p = path.native();
  if (r == "/") return !p.empty() && p[0] == '/';
  return p == r || (p.size() > r.size() && p.compare(0, r.size(), r) == 0 && p[r.size()] == '/');
}

// Resolves every symbolic link on the way. The path has to exist, otherwise the result is empty.
std::optional<fs::path> RealPath(const fs::path& path) {
  char buffer[PATH_MAX];
  if (realpath(path.c_str(), buffer) == nullptr) return std::nullopt;
  return fs::path(buffer);
}

// A file system that cannot be queried counts as writable here; the open or write that follows
// then reports its own error.
bool ReadOnlyFileSystem(const fs::path& folder) {
  struct statvfs v {};
  return statvfs(folder.c_str(), &v) == 0 && (v.f_flag & ST_RDONLY) != 0;
}

// ---- Folders ----------------------------------------------------------------

// A folder's entries, sorted by host name, beside their DOS names.
struct Listing {
  std::vector<std::string> host;
  std::vector<std::string> dos;

  int Find(std::string_view dos_name) const {
    for (std::size_t i = 0; i < dos.size(); ++i) {
      if (dos[i] == dos_name) return static_cast<int>(i);
    }
    return -1;
  }
};

// Fills both lists so that equal indices belong to the same entry. When the folder cannot be
// opened, `out` keeps its old contents and the result is false.
bool ReadFolder(const fs::path& folder, Listing& out) {
  DIR* dir = opendir(folder.c_str());
  if (dir == nullptr) return false;
  out.host.clear();
  while (const dirent* e = readdir(dir)) {
    const std::string_view name = e->d_name;
    if (name == "." || name == "..") continue;
    out.host.emplace_back(name);
  }
  closedir(dir);
  // The sort makes the DOS names independent of the order in which the host lists the folder, and
  // the binary searches in DosNamesBelow and DosPathOf depend on it.
  std::sort(out.host.begin(), out.host.end());
  out.dos = dosnames::DosNamesFor(out.host);
  return true;
}

// The status of folder/name, following a symbolic link only when its target
// stays inside the drive's root. Empty when there is nothing DOS may see.
std::optional<struct stat> StatInside(int folder_fd, const fs::path& folder,
                                      const std::string& name, const fs::path& root) {
  struct stat st {};
  // Looks at the entry itself first, so a link is recognised before anything behind it is touched.
  // Only a target that resolves inside `root` is then examined in its place.
  if (fstatat(folder_fd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return std::nullopt;
  if (!S_ISLNK(st.st_mode)) return st;
  const auto target = RealPath(folder / name);
  if (!target || !IsInside(*target, root)) return std::nullopt;
  if (stat(target->c_str(), &st) != 0) return std::nullopt;
  return st;
}

// Opens the folder for a single lookup. A directory search keeps its own descriptor open and calls
// the other overload directly.
std::optional<struct stat> StatInside(const fs::path& folder, const std::string& name,
                                      const fs::path& root) {
  const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  auto st = StatInside(fd, folder, name, root);
  close(fd);
  return st;
}

// Both the permission bits and the mount must allow writing; the file system is asked only when
// the bits already do.
bool MayWrite(const struct stat& st, const fs::path& folder) {
  return dosrules::UserMayWrite(st.st_mode, st.st_uid, st.st_gid, g_dos.user) &&
         !ReadOnlyFileSystem(folder);
}

// ---- Start-up ---------------------------------------------------------------

void MapDrive(char letter, std::string_view host) {
  // A host folder must be given from the root; anything else leaves the letter as it was.
  if (host.empty() || host[0] != '/') return;
  std::error_code ec;
  // Accepts a folder that does not exist yet, so a drive can be mapped to a missing root. Resolve
  // then reports kPathNotFound when the drive is used.
  fs::path root = fs::weakly_canonical(fs::path(host), ec);
  if (ec) return;
  // Trailing slashes are cut off because IsInside expects the slash right after the root's text;
  // "/data/c/" would make it look one character too far.
  std::string text = root.string();
  while (text.size() > 1 && text.back() == '/') text.pop_back();
  Drive& d = g_dos.drives[static_cast<std::size_t>(letter - 'A')];
  d.mapped = true;
  d.root = text;
  d.cwd.clear();
}

// Reads letter=folder pairs parted by semicolons: "C=/data/c;D=/data/d" maps two drives. Malformed
// items are skipped, and a later item for the same letter replaces the earlier one. Without the
// variable, C: is the host's root and D: the home folder; a variable that is set but empty maps no
// drive at all.
void ReadDriveMap() {
  const char* map = std::getenv("KVY_DRIVES");
  if (map == nullptr) {
    MapDrive('C', "/");
    if (const char* home = std::getenv("HOME")) MapDrive('D', home);
    return;
  }
  std::string_view rest = map;
  while (!rest.empty()) {
    const std::size_t end = rest.find(';');
    const std::string_view item = rest.substr(0, end);
    // The last item has no semicolon, so `end` is npos. It needs its own case, since npos + 1
    // wraps to 0 and the same text would be read again forever.
    rest = end == std::string_view::npos ? std::string_view{} : rest.substr(end + 1);
    if (item.size() < 3 || item[1] != '=') continue;
    const char letter = dosnames::UpperAscii(item.substr(0, 1))[0];
    if (letter < 'A' || letter > 'Z') continue;
    MapDrive(letter, item.substr(2));
  }
}

void ReadIdentity() {
  g_dos.user.uid = geteuid();
  g_dos.user.gid = getegid();
  // The first call only asks for the number of groups. If the second one fails it gives -1, and
  // the loop adds nothing.
  const int n = getgroups(0, nullptr);
  if (n > 0) {
    std::vector<gid_t> groups(static_cast<std::size_t>(n));
    const int got = getgroups(n, groups.data());
    for (int i = 0; i < got; ++i) g_dos.user.groups.push_back(groups[static_cast<std::size_t>(i)]);
  }
}

// The DOS names of the folders from a drive's root down to `host`, which must
// lie inside it; empty when a folder on the way cannot be read.
std::optional<std::vector<std::string>> DosNamesBelow(const fs::path& root, const fs::path& host) {
  std::vector<std::string> names;
  fs::path at = root;
  // When `host` is the root itself this is ".", which the loop skips, so the list comes back
  // empty.
  const fs::path relative = host.lexically_relative(root);
  Listing listing;
  for (const fs::path& part : relative) {
    if (part.empty() || part == ".") continue;
    if (!ReadFolder(at, listing)) return std::nullopt;
    // Finds the host name by binary search in the sorted list; the same index then gives its DOS
    // name. A part that is not listed makes the whole translation fail.
    const auto it = std::lower_bound(listing.host.begin(), listing.host.end(), part.string());
    if (it == listing.host.end() || *it != part.string()) return std::nullopt;
    names.push_back(listing.dos[static_cast<std::size_t>(it - listing.host.begin())]);
    at /= part;
  }
  return names;
}

// The drive whose root is the longest prefix of `host` (ties: lowest letter).
char CoveringDrive(const fs::path& host) {
  char best = 0;
  std::size_t best_length = 0;
  for (char letter = 'A'; letter <= 'Z'; ++letter) {
    const Drive* d = DriveOf(letter);
    if (d == nullptr || !IsInside(host, d->root)) continue;
    // The strict comparison keeps the earlier letter on a tie. With C: on "/" and D: on "/home",
    // the folder "/home/x" goes to D:, because its root is the longer one.
    if (best == 0 || d->root.native().size() > best_length) {
      best = letter;
      best_length = d->root.native().size();
    }
  }
  return best;
}

// Declared ahead because start-up needs it before StepInto, on which it is built, is defined.
std::optional<fs::path> FolderOf(char letter, const std::vector<std::string>& dos_names);

// Takes over the folders a parent process passed on in the form CurrentDirsForChild writes. They
// are collected in `dirs` first and stored only when the whole text proves to fit this process, so
// a false result leaves every drive's folder untouched.
bool TakeCurrentDirsFromEnvironment(const fs::path& host_cwd) {
  const char* text = std::getenv("KVY_CWD");
  if (text == nullptr) return false;
  std::array<std::optional<std::vector<std::string>>, 26> dirs;
  char current = 0;
  std::string_view rest = text;
  while (!rest.empty()) {
    const std::size_t end = rest.find(';');
    const std::string_view item = rest.substr(0, end);
    rest = end == std::string_view::npos ? std::string_view{} : rest.substr(end + 1);
    if (item.size() < 3 || item[1] != '=') continue;
    const char letter = dosnames::UpperAscii(item.substr(0, 1))[0];
    // The item "*=C" names the current drive rather than a folder.
    if (letter == '*') {
      current = dosnames::UpperAscii(item.substr(2, 1))[0];
      continue;
    }
    if (DriveOf(letter) == nullptr) continue;
    const auto parsed = dosnames::ParseDosPath(item.substr(2));
    // Only a path from the root and without a drive of its own is accepted, since a relative one
    // would depend on the very folders being set up here.
    if (!parsed || parsed->drive != 0 || !parsed->absolute) continue;
    auto names = dosnames::NormalisePath({}, *parsed);
    if (!names) continue;
    for (std::string& n : *names) n = dosnames::UpperAscii(n);
    // A folder that can no longer be reached is left out, and its drive simply starts at its root.
    if (FolderOf(letter, *names)) dirs[static_cast<std::size_t>(letter - 'A')] = std::move(*names);
  }
  // When no "*=" item was seen, `current` is still 0 and DriveOf gives null, which stops the test
  // before the array is indexed.
  if (DriveOf(current) == nullptr || !dirs[static_cast<std::size_t>(current - 'A')]) return false;
  const auto folder = FolderOf(current, *dirs[static_cast<std::size_t>(current - 'A')]);
  const auto real = folder ? RealPath(*folder) : std::nullopt;
  // The variable may be inherited from a process that stood somewhere else. It counts only when
  // the folder it gives for the current drive is the one this process is really in.
  if (!real || *real != host_cwd) return false;
  for (std::size_t i = 0; i < dirs.size(); ++i) {
    if (dirs[i]) g_dos.drives[i].cwd = std::move(*dirs[i]);
  }
  g_dos.current = current;
  return true;
}

// Tries three sources in turn: the environment, then the drive that covers the host's current
// folder, then the root of C: or of the lowest mapped letter. With no drive mapped the letter
// stays C, and paths on it fail to resolve.
void TakeCurrentDirs() {
  std::error_code ec;
  const auto host_cwd = RealPath(fs::current_path(ec));
  if (host_cwd && TakeCurrentDirsFromEnvironment(*host_cwd)) return;
  const char covering = host_cwd ? CoveringDrive(*host_cwd) : 0;
  if (covering != 0) {
    Drive& d = *DriveOf(covering);
    if (auto names = DosNamesBelow(d.root, *host_cwd)) {
      d.cwd = std::move(*names);
      g_dos.current = covering;
      return;
    }
  }
  // The host's folder is on no drive: start on C: (or the first drive) at its root.
  g_dos.current = 'C';
  if (DriveOf('C') == nullptr) {
    for (char letter = 'A'; letter <= 'Z'; ++letter) {
      if (DriveOf(letter) != nullptr) {
        g_dos.current = letter;
        break;
      }
    }
  }
}

// Runs its steps once, until ResetDos clears the flag. The drive map comes before the current
// folders, because those are looked up through it.
void EnsureReady() {
  if (g_dos.ready) return;
  g_dos.ready = true;
  ReadDriveMap();
  ReadIdentity();
  TakeCurrentDirs();
}

// ---- Resolution -------------------------------------------------------------

// What a DOS path names on the host.
struct Resolved {
  DosError error = DosError::kOk;  // kPathNotFound: drive or folder missing, bad name
  char drive = 0;
  fs::path root;
  fs::path folder;                     // host folder holding the last name
  std::string name;                    // its host name, or the new name as given
  std::string given;                   // the last name as given, cut to DOS fields
  std::vector<std::string> dos_names;  // DOS names from the root to the entry
  // False together with kOk means that the folder was found but the entry was not: either the name
  // is free, or `hidden_link` is set. Code that creates a name has to tell these two apart.
  bool exists = false;
  bool hidden_link = false;  // an entry DOS may not see (a link leading out)
  bool is_folder = false;
  struct stat st {};

  // The name is empty when the path is the drive's root; the folder itself is then the answer.
  fs::path Host() const { return name.empty() ? folder : folder / name; }
};

// Steps from `folder` into the entry of DOS name `part`; false when missing.
bool StepInto(Resolved& r, const std::string& part) {
  Listing listing;
  // The name is cut to DOS fields and upper-cased before the lookup, so it is compared in the same
  // form as the listing's DOS names.
  const auto fitted = dosnames::FitToDosFields(part);
  if (!fitted || !ReadFolder(r.folder, listing)) return false;
  const std::string dos_name = dosnames::UpperAscii(*fitted);
  const int i = listing.Find(dos_name);
  if (i < 0) return false;
  const std::string& host = listing.host[static_cast<std::size_t>(i)];
  const auto st = StatInside(r.folder, host, r.root);
  if (!st || !S_ISDIR(st->st_mode)) return false;
  // Folder and name list change only after every test has passed, so they stay in step and a
  // failed step leaves `r` as it was.
  r.folder /= host;
  r.dos_names.push_back(dos_name);
  return true;
}

// Turns a DOS path into a host location. The path is parsed and joined to the drive's current
// folder, each folder on the way is entered with StepInto, and the last name is looked up
// separately because it may be missing without that being an error. With C:\GAMES current,
// "SAVE\A.DAT" enters GAMES and SAVE, then looks for A.DAT.
Resolved Resolve(std::string_view dos_path) {
  EnsureReady();
  Resolved r;
  const auto parsed = dosnames::ParseDosPath(dos_path);
  r.drive = parsed && parsed->drive != 0 ? parsed->drive : g_dos.current;
  const Drive* drive = DriveOf(r.drive);
  // One empty result covers three cases: text that does not parse, a drive that is not mapped, and
  // a path that cannot be normalised.
  const auto names = parsed && drive ? dosnames::NormalisePath(drive->cwd, *parsed) : std::nullopt;
  if (!names) {
    r.error = DosError::kPathNotFound;
    return r;
  }
  r.root = drive->root;
  r.folder = drive->root;
  // The root has no last name, so `name` stays empty and Host() gives the folder.
  if (names->empty()) {  // the drive's root itself
    r.exists = stat(r.root.c_str(), &r.st) == 0 && S_ISDIR(r.st.st_mode);
    r.is_folder = r.exists;
    if (!r.exists) r.error = DosError::kPathNotFound;
    return r;
  }
  for (std::size_t i = 0; i + 1 < names->size(); ++i) {
    if (!StepInto(r, (*names)[i])) {
      r.error = DosError::kPathNotFound;
      return r;
    }
  }
  const auto fitted = dosnames::FitToDosFields(names->back());
  Listing listing;
  if (!fitted || !ReadFolder(r.folder, listing)) {
    r.error = DosError::kPathNotFound;
    return r;
  }
  r.given = *fitted;
  const std::string dos_name = dosnames::UpperAscii(*fitted);
  const int i = listing.Find(dos_name);
  if (i < 0) {
    // A free name is no error here. The name as given becomes the host name, ready for CreateFile
    // or RenameFile to use, and `dos_names` ends at the folder.
    r.name = *fitted;
    return r;
  }
  r.name = listing.host[static_cast<std::size_t>(i)];
  const auto st = StatInside(r.folder, r.name, r.root);
  if (!st) {
    // The name is taken although DOS may not see the entry. With `exists` left false, opening
    // reports a missing file, while creating or renaming onto it is denied.
    r.hidden_link = true;
    return r;
  }
  r.exists = true;
  r.st = *st;
  r.is_folder = S_ISDIR(st->st_mode);
  r.dos_names.push_back(dos_name);
  return r;
}

// Walks from the drive's root with StepInto instead of calling Resolve, which would start from the
// current folders; start-up calls this while those are still being worked out.
std::optional<fs::path> FolderOf(char letter, const std::vector<std::string>& dos_names) {
  const Drive* d = DriveOf(letter);
  if (d == nullptr) return std::nullopt;
  Resolved r;
  r.root = d->root;
  r.folder = d->root;
  for (const std::string& part : dos_names) {
    if (!StepInto(r, part)) return std::nullopt;
  }
  return r.folder;
}

// Syncing a file does not by itself make its directory entry durable, so creating, erasing and
// renaming sync the folder too. Failures are ignored, as the operation itself has already
// succeeded.
void SyncFolder(const fs::path& folder) {
  const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  fsync(fd);
  close(fd);
}

// ---- Fault injection and the check ------------------------------------------

// True when this operation is the one set to fail; the check then reports it.
bool InjectedFault(Site site) {
  // Counts operations down: with 3 set, the first call leaves 2, the second leaves 1, and the
  // third reaches 0 and reports the error. After that the counter stays at 0 and nothing more is
  // injected.
  if (g_dos.fail_countdown <= 0 || --g_dos.fail_countdown > 0) return false;
  const DosError error = g_dos.fail_error;
  if (error == DosError::kOk) return false;
  IoCheck(error, site);
  return true;
}

// Reads errno, so it has to be called straight after the failed host call, before another call can
// change the value.
DosError LastHostError(HostCall call) {
  return dosrules::DosErrorFromErrno(errno, call);
}

void Track(int fd) {
  g_dos.open_fds.insert(fd);
}
void Untrack(int fd) {
  g_dos.open_fds.erase(fd);
}

}  // namespace

// ---- Drives and current folders -------------------------------------------

std::optional<fs::path> DriveRoot(char letter) {
  EnsureReady();
  const Drive* d = DriveOf(letter);
  if (d == nullptr) return std::nullopt;
  return d->root;
}

char CurrentDrive() {
  EnsureReady();
  return g_dos.current;
}

// A drive at its root gives "C:" without a backslash, and one two folders down gives
// "C:\GAMES\SAVE". An unmapped letter also gives just the letter and colon.
std::string CurrentDir(char drive) {
  EnsureReady();
  if (drive >= 'a' && drive <= 'z') drive = static_cast<char>(drive - 'a' + 'A');
  std::string text = {drive, ':'};
  if (const Drive* d = DriveOf(drive)) {
    for (const std::string& name : d->cwd) text += "\\" + name;
  }
  return text;
}

bool SetCurrentDrive(char letter) {
  EnsureReady();
  Drive* d = DriveOf(letter);
  if (d == nullptr) return false;
  auto folder = FolderOf(letter, d->cwd);
  if (!folder) {  // the folder went away: back to the root
    d->cwd.clear();
    folder = d->root;
  }
  // The process's own folder moves along with the DOS drive. If the host refuses, the current
  // drive stays as it was.
  if (chdir(folder->c_str()) != 0) return false;
  g_dos.current = dosnames::UpperAscii(std::string_view(&letter, 1))[0];
  return true;
}

DosError ChangeDir(std::string_view path) {
  const Resolved r = Resolve(path);
  if (r.error != DosError::kOk || !r.exists || !r.is_folder) return DosError::kPathNotFound;
  Drive& d = *DriveOf(r.drive);
  // Only the current drive's folder is also the process's folder. For another drive the new folder
  // is just remembered until SetCurrentDrive goes there. The host call comes first, so `cwd` is
  // unchanged when it fails.
  if (r.drive == g_dos.current && chdir(r.Host().c_str()) != 0)
    return LastHostError(HostCall::kOther);
  d.cwd = r.dos_names;
  return DosError::kOk;
}

// Writes each mapped drive's folder and then the current drive, for example "C=\GAMES;D=\;*=C".
// TakeCurrentDirsFromEnvironment reads the same form, so the two must be changed together.
std::string CurrentDirsForChild() {
  EnsureReady();
  std::string text;
  for (char letter = 'A'; letter <= 'Z'; ++letter) {
    const Drive* d = DriveOf(letter);
    if (d == nullptr) continue;
    text += letter;
    text += '=';
    if (d->cwd.empty()) text += '\\';
    for (const std::string& name : d->cwd) text += "\\" + name;
    text += ';';
  }
  text += "*=";
  text += g_dos.current;
  return text;
}

// A result does not mean that the entry exists: a missing last name still gives the place where it
// would be. Only a bad path, drive or folder gives none.
std::optional<fs::path> HostPath(std::string_view dos_path) {
  const Resolved r = Resolve(dos_path);
  if (r.error != DosError::kOk) return std::nullopt;
  return r.Host();
}

// Opens a regular file read-only and hands its descriptor to `out`, together with its status and
// both paths. `out` is written only after every check has passed.
DosError OpenForReading(std::string_view dos_path, OpenedEntry& out) {
  const Resolved r = Resolve(dos_path);
  if (r.error != DosError::kOk) return r.error;
  if (!r.exists || r.is_folder) return DosError::kFileNotFound;
  // The last step never follows a link: a link inside the drive is opened at
  // its target, found inside the drive.
  fs::path folder = r.folder;
  std::string name = r.name;
  struct stat link {};
  if (fstatat(AT_FDCWD, r.Host().c_str(), &link, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(link.st_mode)) {
    const auto target = RealPath(r.Host());
    if (!target || !IsInside(*target, r.root)) return DosError::kFileNotFound;
    folder = target->parent_path();
    name = target->filename().string();
  }
  UniqueFd dir(open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!dir) return DosError::kPathNotFound;
  // Opening relative to the folder's descriptor with O_NOFOLLOW refuses a link put in place since
  // the check. O_NONBLOCK keeps a named pipe from stalling the open, and fstat on the opened
  // descriptor then admits regular files only.
  UniqueFd fd(openat(dir.get(), name.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK));
  struct stat st {};
  if (!fd || fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) return DosError::kFileNotFound;
  // The flag served only the open; later reads get the ordinary blocking mode back.
  fcntl(fd.get(), F_SETFL, fcntl(fd.get(), F_GETFL) & ~O_NONBLOCK);
  out.fd = std::move(fd);
  out.st = st;
  out.host = r.Host();
  out.dos_path = {r.drive, ':'};
  for (const std::string& part : r.dos_names) out.dos_path += "\\" + part;
  return DosError::kOk;
}

std::optional<std::string> DosPathOf(const fs::path& host_path) {
  EnsureReady();
  std::error_code ec;
  const fs::path host = fs::weakly_canonical(fs::absolute(host_path, ec), ec);
  if (ec) return std::nullopt;
  const char letter = CoveringDrive(host);
  if (letter == 0) return std::nullopt;
  const Drive& d = *DriveOf(letter);
  std::string text = {letter, ':'};
  // The root keeps its backslash, as in "C:\", unlike the form CurrentDir gives.
  if (host == d.root) return text + "\\";
  // Only the parent folders must exist. The last name is handled apart, so that a path to a file
  // not yet created can be translated as well.
  auto names = DosNamesBelow(d.root, host.parent_path());
  if (!names) return std::nullopt;
  Listing listing;
  const std::string last = host.filename().string();
  if (!ReadFolder(host.parent_path(), listing)) return std::nullopt;
  const auto it = std::lower_bound(listing.host.begin(), listing.host.end(), last);
  if (it != listing.host.end() && *it == last) {
    names->push_back(listing.dos[static_cast<std::size_t>(it - listing.host.begin())]);
  } else if (dosnames::IsValid83(last)) {
    // A name not on disk has no listed DOS name, so it is accepted only when it already is a valid
    // 8.3 name.
    names->push_back(dosnames::UpperAscii(last));
  } else {
    return std::nullopt;
  }
  for (const std::string& name : *names) text += "\\" + name;
  return text;
}

// ---- Command line ----------------------------------------------------------

void SetCommandLine(int argc, char** argv) {
  g_dos.args.clear();
  for (int i = 1; i < argc; ++i) g_dos.args.emplace_back(argv[i]);
}

void SetProgramHostPath(const fs::path& host_path) {
  g_dos.program_host = host_path;
}

std::string ProgramPath() {
  std::error_code ec;
  const fs::path host =
      g_dos.program_host ? *g_dos.program_host : fs::read_symlink("/proc/self/exe", ec);
  // A path set with SetProgramHostPath is used before the link to the running executable. When
  // neither leads to a DOS path, the program ends with code 1, so callers never get an empty
  // string.
  if (const auto dos = ec ? std::nullopt : DosPathOf(host)) return *dos;
  TheConsoleIo().WriteBytes("The program's folder is on no drive: " + host.string() + "\r\n");
  ExitProgram(1);
}

std::string ParamStr(int index) {
  if (index == 0) return ProgramPath();
  // The arguments are joined into one command tail and split again at blanks and control
  // characters. A single argument "a b" therefore counts as two parameters, and an index past the
  // last word gives an empty string.
  std::string tail;
  for (const std::string& arg : g_dos.args) {
    if (!tail.empty()) tail += ' ';
    tail += arg;
  }
  // The cast matters where char is signed: characters above 127 would be negative and would
  // wrongly separate words.
  const auto separates = [](char c) { return static_cast<unsigned char>(c) <= ' '; };
  int word = 0;
  std::size_t at = 0;
  while (at < tail.size()) {
    while (at < tail.size() && separates(tail[at])) ++at;
    const std::size_t start = at;
    while (at < tail.size() && !separates(tail[at])) ++at;
    if (at > start && ++word == index) return tail.substr(start, at - start);
  }
  return {};
}

// ---- Directory search ------------------------------------------------------

struct SearchState {
  // Taken from g_generation when the search starts; FindNext gives up once the two differ.
  unsigned generation = 0;
  int folder_fd = -1;
  fs::path folder;
  fs::path root;
  bool read_only_fs = false;
  std::uint8_t mask = 0;
  std::vector<std::string> host;  // candidates whose DOS names match, in order
  std::vector<std::string> dos;
  std::size_t next = 0;

  SearchState() = default;
  // Copying is ruled out because the destructor closes the descriptor, and two copies would close
  // it twice.
  SearchState(const SearchState&) = delete;
  SearchState& operator=(const SearchState&) = delete;
  ~SearchState() {
    if (folder_fd >= 0) close(folder_fd);
  }
};

namespace {

// Hands out the next candidate the mask admits; kNoMoreFiles at the end.
DosError NextMatch(SearchState& s, SearchRec& rec) {
  // The names were fixed by FindFirst, but each status is read only now. An entry that has
  // vanished since, or whose link leads out of the drive, is passed over.
  while (s.next < s.host.size()) {
    const std::size_t i = s.next++;
    const std::string& host = s.host[i];
    // The two dot entries keep these values: they are reported as folders of size 0 without asking
    // the host.
    std::uint8_t a = attr::kDirectory;
    std::uint32_t size = 0;
    if (host != "." && host != "..") {
      const auto st = StatInside(s.folder_fd, s.folder, host, s.root);
      if (!st) continue;
      const bool folder = S_ISDIR(st->st_mode);
      const bool writable = !s.read_only_fs &&
                            dosrules::UserMayWrite(st->st_mode, st->st_uid, st->st_gid, g_dos.user);
      a = dosrules::EntryAttributes(folder, writable, host);
      // The record holds 32 bits, so a larger file is reported as 4294967295 bytes rather than as
      // a wrapped, much smaller size.
      if (!folder) size = static_cast<std::uint32_t>(std::min<off_t>(st->st_size, 0xFFFFFFFF));
    }
    if (!dosrules::MaskAdmits(a, s.mask)) continue;
    rec.attr = a;
    rec.name.Assign(s.dos[i]);
    rec.size = size;
    return DosError::kOk;
  }
  return DosError::kNoMoreFiles;
}

}  // namespace

DosError FindFirst(std::string_view pattern, std::uint8_t mask, SearchRec& rec) {
  // Lets go of any earlier search first, so a failed call leaves the record without one.
  rec.state.reset();
  pattern = pattern.substr(0, 79);
  // The folder is all up to the last separator; the rest is the name to match.
  std::size_t cut = pattern.find_last_of("\\/");
  // Without a separator, a drive prefix still has to be split off: "C:*.TXT" gives the folder part
  // "C:" and the name "*.TXT".
  if (cut == std::string_view::npos && pattern.size() >= 2 && pattern[1] == ':') cut = 1;
  const std::string_view folder_part =
      cut == std::string_view::npos ? std::string_view{} : pattern.substr(0, cut + 1);
  const std::string_view name_part =
      cut == std::string_view::npos ? pattern : pattern.substr(cut + 1);
  // The added dot makes each folder part a full path: "C:\GAMES\" becomes "C:\GAMES\.", "C:"
  // becomes "C:.", and an empty part becomes ".", the current folder.
  const Resolved r = Resolve(std::string(folder_part) + ".");
  if (r.error != DosError::kOk || !r.exists || !r.is_folder) return DosError::kPathNotFound;
  const auto fields = dosnames::SearchFields(name_part);
  if (!fields) return DosError::kFileNotFound;

  auto s = std::make_shared<SearchState>();
  s->generation = g_generation;
  s->folder = r.Host();
  s->root = r.root;
  s->mask = mask;
  s->folder_fd = open(s->folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  Listing listing;
  if (s->folder_fd < 0 || !ReadFolder(s->folder, listing)) return DosError::kPathNotFound;
  s->read_only_fs = ReadOnlyFileSystem(s->folder);
  // A drive's root has no dot entries. Below it they come first and must match the pattern like
  // any other name.
  if (s->folder != s->root) {
    for (const char* dots : {".", ".."}) {
      if (dosnames::FieldsMatch(*fields, dosnames::EntryFields(dots))) {
        s->host.emplace_back(dots);
        s->dos.emplace_back(dots);
      }
    }
  }
  for (std::size_t i = 0; i < listing.host.size(); ++i) {
    if (!dosnames::FieldsMatch(*fields, dosnames::EntryFields(listing.dos[i]))) continue;
    s->host.push_back(std::move(listing.host[i]));
    s->dos.push_back(std::move(listing.dos[i]));
  }
  // The first match is found at once. Having none is reported as kFileNotFound, not as
  // kNoMoreFiles, and the state is then dropped, which closes the folder.
  const DosError result = NextMatch(*s, rec);
  if (result != DosError::kOk) return DosError::kFileNotFound;
  rec.state = std::move(s);
  return DosError::kOk;
}

DosError FindNext(SearchRec& rec) {
  if (!rec.state || rec.state->generation != g_generation) return DosError::kNoMoreFiles;
  const DosError result = NextMatch(*rec.state, rec);
  // The end of the list releases the state and its descriptor; further calls then stop at the
  // first test with the same error.
  if (result != DosError::kOk) rec.state.reset();
  return result;
}

// ---- Byte files ------------------------------------------------------------

// An existing file the user may write: opening and erasing both need one.
static DosError ExistingWritableFile(const Resolved& r) {
  if (r.error != DosError::kOk) return r.error;
  if (!r.exists) return DosError::kFileNotFound;
  if (r.is_folder || !MayWrite(r.st, r.folder)) return DosError::kAccessDenied;
  return DosError::kOk;
}

void OpenFile(FileRec& f, std::string_view name, Site site) {
  if (InjectedFault(site)) return;
  const Resolved r = Resolve(name);
  DosError error = ExistingWritableFile(r);
  if (error == DosError::kOk) {
    // Files are opened for reading and writing alike, which is why the check above asks for write
    // permission even when the caller only wants to read. On failure `f` is left as it was.
    const int fd = open(r.Host().c_str(), O_RDWR | O_CLOEXEC);
    if (fd < 0) {
      error = LastHostError(HostCall::kOpen);
    } else {
      Track(fd);
      f.fd = fd;
      f.host = r.Host();
      f.created_new = false;
      f.changed = false;
    }
  }
  IoCheck(error, site);
}

void CreateFile(FileRec& f, std::string_view name, Site site) {
  if (InjectedFault(site)) return;
  const Resolved r = Resolve(name);
  DosError error = r.error;
  // An existing file may be overwritten only if the user may write it; a folder or a link that
  // leads out of the drive is refused.
  if (error == DosError::kOk &&
      (r.hidden_link || (r.exists && (r.is_folder || !MayWrite(r.st, r.folder))))) {
    error = DosError::kAccessDenied;
  }
  if (error == DosError::kOk) {
    // A new name is created exclusively, so nothing that appeared in the
    // meantime (a link leading out of the drive) is followed.
    const int flags = O_RDWR | O_CLOEXEC | (r.exists ? O_TRUNC : O_CREAT | O_EXCL);
    const int fd = open(r.Host().c_str(), flags, 0666);
    if (fd < 0) {
      error = LastHostError(HostCall::kOpen);
    } else {
      Track(fd);
      f.fd = fd;
      f.host = r.Host();
      // Makes CloseFile sync the folder as well, so that the new name reaches the disk and not
      // just the contents.
      f.created_new = !r.exists;
      // Set before anything is written, because creating or emptying the file is itself a change
      // that CloseFile must sync.
      f.changed = true;
    }
  }
  IoCheck(error, site);
}

namespace {

// Reads up to `count` bytes; the error of a failed read, else kOk.
DosError ReadUpTo(int fd, void* buffer, std::size_t count, std::size_t& done) {
  // One host read may deliver less than was asked, so the loop goes on until the count is met or
  // the file ends. The end gives kOk with `done` below `count`, and each caller decides what that
  // means.
  done = 0;
  auto* bytes = static_cast<char*>(buffer);
  while (done < count) {
    const ssize_t n = read(fd, bytes + done, count - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return LastHostError(HostCall::kRead);
    if (n == 0) break;
    done += static_cast<std::size_t>(n);
  }
  return DosError::kOk;
}

}  // namespace

void ReadBlock(FileRec& f, void* buffer, std::size_t count, Site site) {
  if (InjectedFault(site)) return;
  std::size_t done = 0;
  DosError error = f.fd < 0 ? DosError::kFileNotOpen : ReadUpTo(f.fd, buffer, count, done);
  // A block must be complete: 100 bytes asked and 60 found is a read fault. ReadBlockCount reports
  // the 60 in `done` instead.
  if (error == DosError::kOk && done < count) error = DosError::kReadFault;
  IoCheck(error, site);
}

void ReadBlockCount(FileRec& f, void* buffer, std::size_t count, std::size_t& done, Site site) {
  done = 0;
  if (InjectedFault(site)) return;
  IoCheck(f.fd < 0 ? DosError::kFileNotOpen : ReadUpTo(f.fd, buffer, count, done), site);
}

void WriteBlock(FileRec& f, const void* buffer, std::size_t count, Site site) {
  if (InjectedFault(site)) return;
  DosError error = f.fd < 0 ? DosError::kFileNotOpen : DosError::kOk;
  const auto* bytes = static_cast<const char*>(buffer);
  std::size_t done = 0;
  while (error == DosError::kOk && done < count) {
    const ssize_t n = write(f.fd, bytes + done, count - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) error = LastHostError(HostCall::kWrite);
    // A write that takes no bytes is turned into an error, as the loop would otherwise never end.
    if (n == 0) error = DosError::kWriteFault;
    if (n > 0) done += static_cast<std::size_t>(n);
  }
  // Set even after an error, since part of the block may already be in the file and still needs
  // the sync at closing.
  if (done > 0) f.changed = true;
  IoCheck(error, site);
}

void SeekFile(FileRec& f, std::int32_t offset, Site site) {
  if (InjectedFault(site)) return;
  DosError error = f.fd < 0 ? DosError::kFileNotOpen : DosError::kOk;
  // DOS takes the offset as an unsigned 32-bit position.
  const auto position = static_cast<off_t>(static_cast<std::uint32_t>(offset));
  // The position counts from the start of the file, and an offset of -1 means 4294967295.
  if (error == DosError::kOk && lseek(f.fd, position, SEEK_SET) < 0) {
    error = LastHostError(HostCall::kOther);
  }
  IoCheck(error, site);
}

void CloseFile(FileRec& f, Site site) {
  if (InjectedFault(site)) return;
  if (f.fd < 0) {
    IoCheck(DosError::kFileNotOpen, site);
    return;
  }
  DosError error = DosError::kOk;
  // Only a file that was changed needs to reach the disk; one that was only
  // read is closed at once. Pipes and devices cannot be synced (EINVAL).
  if (f.changed && fsync(f.fd) != 0 && errno != EINVAL) error = LastHostError(HostCall::kWrite);
  f.changed = false;
  // An earlier sync error is kept in preference to one from closing. An interrupted close is not
  // an error, because Linux has released the descriptor by then.
  if (close(f.fd) != 0 && error == DosError::kOk && errno != EINTR) {
    error = LastHostError(HostCall::kWrite);
  }
  Untrack(f.fd);
  // The record counts as closed even after an error, so the descriptor is never closed twice;
  // another call gets kFileNotOpen. IoCheck comes last, when the record is already in order.
  f.fd = -1;
  if (f.created_new && error == DosError::kOk) SyncFolder(f.host.parent_path());
  f.created_new = false;
  IoCheck(error, site);
}

void EraseFile(std::string_view name, Site site) {
  if (InjectedFault(site)) return;
  const Resolved r = Resolve(name);
  DosError error = ExistingWritableFile(r);
  if (error == DosError::kOk) {
    // Unlinking acts on the name itself: for a link inside the drive the link goes and its target
    // stays.
    if (unlink(r.Host().c_str()) != 0) {
      error = LastHostError(HostCall::kOther);
    } else {
      SyncFolder(r.folder);
    }
  }
  IoCheck(error, site);
}

void RenameFile(std::string_view from, std::string_view to, Site site) {
  if (InjectedFault(site)) return;
  const Resolved a = Resolve(from);
  const Resolved b = Resolve(to);
  // An error in the old name is reported before one in the new name, and each later test applies
  // only while no error has been found.
  DosError error = a.error != DosError::kOk ? a.error : b.error;
  if (error == DosError::kOk && !a.exists) error = DosError::kFileNotFound;
  if (error == DosError::kOk && a.drive != b.drive) error = DosError::kNotSameDevice;
  // DOS never replaces an entry; a new spelling of the same entry is allowed.
  const bool same_entry = b.exists && a.Host() == b.Host();
  if (error == DosError::kOk && (b.hidden_link || (b.exists && !same_entry))) {
    error = DosError::kAccessDenied;
  }
  if (error == DosError::kOk) {
    // For the same entry Host() would give the spelling already on disk, so the name as typed is
    // used instead. That lets "a.txt" be renamed to "A.TXT".
    const fs::path target = same_entry ? b.folder / b.given : b.Host();
    // Refuse to replace an entry that appeared since the folder was read.
    struct stat existing {};
    // The check is skipped for a new spelling of the same entry, because there the existing file
    // may be the very one being renamed.
    if (!same_entry && lstat(target.c_str(), &existing) == 0) {
      error = DosError::kAccessDenied;
    } else if (rename(a.Host().c_str(), target.c_str()) != 0) {
      error = LastHostError(HostCall::kOther);
    } else {
      SyncFolder(b.folder);
      // A move between folders changes both directories, so both are synced.
      if (a.folder != b.folder) SyncFolder(a.folder);
    }
  }
  IoCheck(error, site);
}

// ---- Text files ------------------------------------------------------------

void CreateText(TextFileRec& f, std::string_view name, Site site) {
  // Text files have no buffer of their own: each call here goes straight to the byte-file function
  // beneath it, with the caller's site passed on for the error report.
  CreateFile(f.file, name, site);
}

void WriteText(TextFileRec& f, std::string_view text, Site site) {
  WriteBlock(f.file, text.data(), text.size(), site);
}

void WriteTextLine(TextFileRec& f, std::string_view text, Site site) {
  // Text and line end go out in one WriteBlock, so a line counts as a single operation for
  // FailFileOperation.
  std::string line(text);
  line += "\r\n";
  WriteBlock(f.file, line.data(), line.size(), site);
}

void CloseText(TextFileRec& f, Site site) {
  CloseFile(f.file, site);
}

// ---- The I/O check ----------------------------------------------------------

std::string RuntimeErrorLine(DosError error, Site site) {
  return dosrules::ReportLine(error, site.file_name(), site.line());
}

// Ends each checked file operation. kOk returns quietly; any other error writes one report line
// naming the caller's site and ends the program with the error's number as exit code.
void IoCheck(DosError error, Site site) {
  if (error == DosError::kOk) return;
  TheConsoleIo().WriteBytes(RuntimeErrorLine(error, site) + "\r\n");
  ExitProgram(static_cast<int>(error));
}

// With `n` 1 the next checked operation fails, with 2 the one after it. Zero or less switches the
// fault off, and an `error` of kOk lets the countdown run out without any effect.
void FailFileOperation(int n, DosError error) {
  g_dos.fail_countdown = n > 0 ? n : 0;
  g_dos.fail_error = error;
}

namespace internal {

void ResetDos() {
  // The descriptors have to be closed before the state is replaced, since the set listing them
  // goes with it.
  for (const int fd : g_dos.open_fds) close(fd);
  // The command line and program path are forgotten too and must be set again; drives and current
  // folders are read afresh at the next use.
  g_dos = DosState{};
  // Kept outside DosState so that it survives the replacement. If it went back to 0, a search left
  // over from before the reset could pass for a current one.
  ++g_generation;
}

}  // namespace internal

}  // namespace pc
