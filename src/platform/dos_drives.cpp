// Drives and resolution: the drive map, the current folders, the command
// line, and the one resolver that turns a DOS path into open folders inside
// its drive. Each name is looked up among its folder's DOS names and opened
// relative to the folder before it (O_NOFOLLOW), so no spelling, link or swap
// reaches outside the drive's folder; a symbolic link is followed only by
// walking its target the same way, never above the drive's root.
#include <fcntl.h>
#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>
#include <utility>

#include "platform/ascii.h"
#include "platform/crt.h"
#include "platform/dos.h"
#include "platform/dos_internal.h"
#include "platform/dos_names.h"
#include "platform/dos_rules.h"
#include "platform/machine.h"

namespace pc {

namespace dosimpl {

// Process-wide state that the functions below share: the drive map with a current folder per
// drive, the current drive, the user's identity and the command line. EnsureReady fills the drive
// and identity parts on first use, so a public function must call it, directly or through Resolve,
// before it looks at a drive.
DosState g_dos;
unsigned g_generation = 0;

// Takes either letter case and gives null for anything that is no mapped drive, 0 included, so
// callers can pass an unset letter. It does not call EnsureReady itself, because the start-up code
// uses it while the map is being put to use.
Drive* DriveOf(char letter) {
  letter = UpperAscii(letter);
  if (letter < 'A' || letter > 'Z') return nullptr;
  Drive& d = g_dos.drives[static_cast<std::size_t>(letter - 'A')];
  return d.mapped ? &d : nullptr;
}

namespace {

// O_NOFOLLOW guards only the last component of a path, so these flags keep links out only when
// each openat gets a single name. A link then fails to open, and EnterFolder takes that failure as
// its cue to walk the link's target.
constexpr int kFolderFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

// Needs every component to exist. The result only decides where a path really lies; FollowLinks
// still walks it from the drive's root.
std::optional<fs::path> RealPath(const fs::path& path) {
  char buffer[PATH_MAX];
  if (realpath(path.c_str(), buffer) == nullptr) return std::nullopt;
  return fs::path(buffer);
}

// The part of absolute host path `path` below `root`, when it lies inside.
std::optional<std::string> BelowRoot(const fs::path& root, std::string_view path) {
  // Compares text only, so a ".." in the path is left for WalkPath to judge. The character after
  // the prefix must be a slash: with root "/home/u", "/home/u/x" gives "/x" and "/home/u" gives
  // "", but "/home/u2" is outside. Root "/" has its own case because its slash is already part of
  // the prefix.
  const std::string& r = root.native();
  if (r == "/") return std::string(path.substr(1));
  if (path.size() >= r.size() && path.compare(0, r.size(), r) == 0 &&
      (path.size() == r.size() || path[r.size()] == '/')) {
    return std::string(path.substr(r.size()));
  }
  return std::nullopt;
}

fs::path HostPathOf(const fs::path& root, const std::vector<std::string>& names) {
  fs::path p = root;
  for (const std::string& n : names) p /= n;
  return p;
}

std::string ReadLinkAt(int folder_fd, const std::string& name) {
  char buffer[PATH_MAX];
  const ssize_t n = readlinkat(folder_fd, name.c_str(), buffer, sizeof buffer);
  // A result that fills the buffer may have been cut short, so it counts as a failure. The empty
  // string stands for every failure, and FollowLinks gives up on it.
  if (n <= 0 || static_cast<std::size_t>(n) >= sizeof buffer) return {};
  return std::string(buffer, static_cast<std::size_t>(n));
}

// Up from `at` to its parent folder, reopened from the root by its names;
// false at the root, where going up would leave the drive.
bool GoUp(const fs::path& root, Spot& at) {
  // Opening ".." instead would lead to wherever the folder lies now, which may be outside the
  // drive if it was moved meanwhile. The names in a Spot are those of real folders, never of
  // links, so each can be reopened with O_NOFOLLOW. After a failure below this line the names and
  // the descriptor may disagree, and the caller must drop or replace the Spot.
  if (at.names.empty()) return false;
  at.names.pop_back();
  UniqueFd fd = OpenRoot(root);
  for (const std::string& n : at.names) {
    if (!fd) return false;
    UniqueFd next(openat(fd.get(), n.c_str(), kFolderFlags));
    fd = std::move(next);
  }
  if (!fd) return false;
  at.fd = std::move(fd);
  return true;
}

// Walks host path `path` (relative) from `at`: every name but the last must
// be a folder, links inside the drive followed; the last is put in `last`
// unexamined ("" when the walk ends at a folder). `left` tells that the walk
// tried to go above the root.
bool WalkPath(const fs::path& root, Spot& at, std::string_view path, std::string& last, int& hops,
              bool& left) {
  // Empty parts are dropped, so "/a//b/" gives "a" and "b", and a leading slash has no meaning
  // here: the walk starts at `at` either way.
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  while (start <= path.size()) {
    std::size_t end = path.find('/', start);
    if (end == std::string_view::npos) end = path.size();
    if (end > start) parts.push_back(path.substr(start, end - start));
    start = end + 1;
  }
  last.clear();
  // From the folder A\C, "../B/x" goes up to A, enters B and leaves "x" in `last`. A path that
  // ends in "." or ".." leaves `last` empty, and `at` is then the result itself.
  for (std::size_t i = 0; i < parts.size(); ++i) {
    const std::string_view p = parts[i];
    if (p == ".") continue;
    if (p == "..") {
      if (!GoUp(root, at)) {
        left = true;
        return false;
      }
      continue;
    }
    if (i + 1 == parts.size()) {
      // The last name may be a link again. FollowLinks examines it in its next round, where it
      // counts as a further hop.
      last = std::string(p);
      return true;
    }
    // A link in the middle of the path leads back through EnterFolder into FollowLinks, so these
    // functions recurse. The shared `hops` is what ends a circle of links.
    if (!EnterFolder(root, at, std::string(p), hops)) return false;
  }
  return true;
}

}  // namespace

UniqueFd OpenRoot(const fs::path& root) {
  // Follows a link, unlike kFolderFlags, because the root is the configured starting point and not
  // a name found inside a drive. The result may be empty, so callers test it.
  return UniqueFd(open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
}

std::optional<Spot> CopySpot(const Spot& spot) {
  // Opening "." through the descriptor gives the same folder even if it was renamed, with a
  // descriptor of its own. FollowLinks can then move the copy while the original stays where it
  // is.
  UniqueFd fd(openat(spot.fd.get(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!fd) return std::nullopt;
  return Spot{std::move(fd), spot.names};
}

// Each round examines `name` in `at` without following it, and a link replaces both with the place
// its target names. On success they give the real location and `st` its status, with `name` empty
// when the place is the folder `at` itself. On failure `at` may have stopped anywhere, so a caller
// that still needs its folder passes a copy.
bool FollowLinks(const fs::path& root, Spot& at, std::string& name, struct stat& st, int& hops) {
  for (;;) {
    if (name.empty()) return fstat(at.fd.get(), &st) == 0;
    if (fstatat(at.fd.get(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return false;
    if (!S_ISLNK(st.st_mode)) return true;
    // The counter belongs to the caller and runs on over all the links of one path, so a chain
    // spread over several folders is limited too.
    if (++hops > kMaxLinkHops) return false;
    const std::string target = ReadLinkAt(at.fd.get(), name);
    if (target.empty()) return false;
    // Taken before the walk, which moves `at`; the fallback below needs the folder that held the
    // link to complete a relative target.
    const fs::path link_folder = HostPathOf(root, at.names);
    bool left = false;
    bool ok = false;
    if (target[0] == '/') {
      // An absolute target is a host path. With root "/home/u", "/home/u/KVY/x" is walked as
      // "/KVY/x" from the root and ends with `name` "x"; a target outside goes to the fallback.
      if (const auto below = BelowRoot(root, target)) {
        at = Spot{OpenRoot(root), {}};
        ok = at.fd && WalkPath(root, at, *below, name, hops, left);
      } else {
        left = true;
      }
    } else {
      ok = WalkPath(root, at, target, name, hops, left);
    }
    if (!ok && left) {
      // Spelled through a folder outside the drive, the target may still lie
      // inside it ("../drive/KVY"); where it really is decides, and that
      // place is then walked from the root like any other.
      const auto real = RealPath(target[0] == '/' ? fs::path(target) : link_folder / target);
      const auto below = real ? BelowRoot(root, real->native()) : std::nullopt;
      if (!below) return false;
      // The failed walk may have left `at` part of the way along, so the second one starts from a
      // fresh root.
      at = Spot{OpenRoot(root), {}};
      left = false;
      ok = at.fd && WalkPath(root, at, *below, name, hops, left);
    }
    if (!ok) return false;
  }
}

bool EnterFolder(const fs::path& root, Spot& at, const std::string& name, int& hops) {
  // An ordinary folder costs just this one call; the longer way below is for links.
  UniqueFd fd(openat(at.fd.get(), name.c_str(), kFolderFlags));
  if (fd) {
    at.fd = std::move(fd);
    at.names.push_back(name);
    return true;
  }
  // Both codes can mean a link, and ENOTDIR also a plain file, which the S_ISDIR test below turns
  // away. The test reads errno, so no other system call may come between it and the open.
  if (errno != ELOOP && errno != ENOTDIR) return false;
  std::string entry = name;
  struct stat st {};
  if (!FollowLinks(root, at, entry, st, hops) || !S_ISDIR(st.st_mode)) return false;
  if (entry.empty()) return true;
  // Opened without following once more: if the entry was replaced by a link after its status was
  // read, this fails instead of leading elsewhere.
  UniqueFd inner(openat(at.fd.get(), entry.c_str(), kFolderFlags));
  if (!inner) return false;
  at.fd = std::move(inner);
  // The real name is kept, not the link's: entering a link L to "A/B" from the root leaves the
  // names A, B. GoUp depends on this when it reopens the parent.
  at.names.push_back(entry);
  return true;
}

// Works on a copy, so `folder` stays usable. A link that is broken or leads out of the drive gives
// the same empty result as a missing name.
std::optional<struct stat> StatInside(const fs::path& root, const Spot& folder,
                                      const std::string& name) {
  struct stat st {};
  if (fstatat(folder.fd.get(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return std::nullopt;
  if (!S_ISLNK(st.st_mode)) return st;
  auto at = CopySpot(folder);
  std::string entry = name;
  int hops = 0;
  if (!at || !FollowLinks(root, *at, entry, st, hops)) return std::nullopt;
  return st;
}

bool OnReadOnlyFileSystem(int fd) {
  struct statvfs v {};
  return fstatvfs(fd, &v) == 0 && (v.f_flag & ST_RDONLY) != 0;
}

bool MayWrite(const struct stat& st, int folder_fd) {
  // The mode bits say nothing about a read-only mount, so the file system is asked as well.
  return dosrules::UserMayWrite(st.st_mode, st.st_uid, st.st_gid, g_dos.user) &&
         !OnReadOnlyFileSystem(folder_fd);
}

void AfterResolve() {
  if (!g_dos.resolved_hook) return;
  const auto hook = g_dos.resolved_hook;  // the hook may replace itself
  hook();
}

// ---- Resolution ---------------------------------------------------------------

namespace {

// The entry a DOS name names in the folder `at`: its host name, or why not.
DosError FindEntry(const Spot& at, const std::string& part, std::string& dos_name,
                   std::string& host, std::string* fitted_out) {
  const auto fitted = dosnames::FitToDosFields(part);
  if (!fitted) return DosError::kPathNotFound;
  // Handed out before the change to upper case, so that Resolve can give a new file the letter
  // case the caller wrote.
  if (fitted_out != nullptr) *fitted_out = *fitted;
  dos_name = UpperAscii(*fitted);
  switch (LookUp(at.fd.get(), dos_name, host)) {
    case Lookup::kFound:
      return DosError::kOk;
    case Lookup::kMissing:
      return DosError::kFileNotFound;
    case Lookup::kUnreadable:
      break;
  }
  // An unreadable folder is reported as a bad path and not as a missing file, since Resolve treats
  // a missing file as a name that is free to use.
  return DosError::kPathNotFound;
}

// Steps from the folder `at` into its sub-folder of DOS name `part`.
bool StepInto(const fs::path& root, Spot& at, fs::path& folder, std::vector<std::string>& dos_names,
              const std::string& part, int& hops) {
  std::string dos_name;
  std::string host;
  if (FindEntry(at, part, dos_name, host, nullptr) != DosError::kOk) return false;
  if (!EnterFolder(root, at, host, hops)) return false;
  // The path and the DOS names keep the entry as it was named, a link by its own name, while
  // at.names holds the real folders.
  folder /= host;
  dos_names.push_back(dos_name);
  return true;
}

}  // namespace

// There are three kinds of outcome. With an error set, the path leads nowhere. Without an error
// but with `exists` false, the parent folder is open in `dir` and `name` is either new or, with
// `hidden_link`, an entry that cannot be reached. Otherwise `st` describes the entry, or its
// target if it is a link.
Resolved Resolve(std::string_view dos_path) {
  EnsureReady();
  Resolved r;
  const auto parsed = dosnames::ParseDosPath(dos_path);
  r.drive = parsed && parsed->drive != 0 ? parsed->drive : g_dos.current;
  const Drive* drive = DriveOf(r.drive);
  // A relative path starts from the current folder of the drive it names, which need not be the
  // current drive.
  const auto names = parsed && drive ? dosnames::NormalisePath(drive->cwd, *parsed) : std::nullopt;
  if (!names) {
    r.error = DosError::kPathNotFound;
    return r;
  }
  r.root = drive->root;
  r.folder = drive->root;
  r.dir.fd = OpenRoot(r.root);
  if (!r.dir.fd) {
    r.error = DosError::kPathNotFound;
    return r;
  }
  if (names->empty()) {  // the drive's root itself
    // The name stays empty here, and OpenResolvedFolder recognises a drive's root by that.
    r.exists = fstat(r.dir.fd.get(), &r.st) == 0 && S_ISDIR(r.st.st_mode);
    r.is_folder = r.exists;
    if (!r.exists) r.error = DosError::kPathNotFound;
    return r;
  }
  // One count for the whole path, its last name included.
  int hops = 0;
  // Steps into all names but the last: for A\B\X it enters A and B, and X is then looked up
  // without being entered.
  for (std::size_t i = 0; i + 1 < names->size(); ++i) {
    if (!StepInto(r.root, r.dir, r.folder, r.dos_names, (*names)[i], hops)) {
      r.error = DosError::kPathNotFound;
      return r;
    }
  }
  std::string dos_name;
  std::string host;
  const DosError found = FindEntry(r.dir, names->back(), dos_name, host, &r.given);
  if (found == DosError::kPathNotFound) {
    r.error = found;
    return r;
  }
  if (found == DosError::kFileNotFound) {
    r.name = r.given;
    return r;
  }
  r.name = host;
  struct stat st {};
  if (fstatat(r.dir.fd.get(), host.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
    r.hidden_link = true;  // gone since the folder was read
    return r;
  }
  if (S_ISLNK(st.st_mode)) {
    // The copy follows the link while `dir` stays at the folder that holds it, so both the link
    // and its target can be reached afterwards. FollowLinks overwrites `st`, so the fields set
    // below describe the target.
    auto at = CopySpot(r.dir);
    std::string entry = host;
    if (!at || !FollowLinks(r.root, *at, entry, st, hops)) {
      r.hidden_link = true;
      return r;
    }
    r.target = std::move(at);
    r.target_name = std::move(entry);
  }
  r.exists = true;
  r.st = st;
  r.is_folder = S_ISDIR(st.st_mode);
  r.dos_names.push_back(dos_name);
  return r;
}

// Uses up the open folders in `r`, so it can be called once per result. The drive and the DOS
// names remain, and ChangeDir reads them afterwards.
std::optional<Spot> OpenResolvedFolder(Resolved& r) {
  if (r.error != DosError::kOk || !r.exists || !r.is_folder) return std::nullopt;
  if (r.name.empty()) return std::move(r.dir);  // a drive's root
  Spot at = r.target ? std::move(*r.target) : std::move(r.dir);
  // Moving the target's content out leaves the optional engaged, so this test still sees whether
  // there was one. The reset must come after it.
  const std::string entry = r.target ? r.target_name : r.name;
  r.target.reset();
  if (entry.empty()) return at;
  int hops = 0;
  if (!EnterFolder(r.root, at, entry, hops)) return std::nullopt;
  return at;
}

namespace {

// ---- Start-up ---------------------------------------------------------------

void MapDrive(char letter, std::string_view host) {
  // Entries that are not absolute host paths are ignored, and a later entry for the same letter
  // replaces the earlier one. The letter must be A to Z, since it indexes the table unchecked.
  if (host.empty() || host[0] != '/') return;
  std::error_code ec;
  fs::path root = fs::weakly_canonical(fs::path(host), ec);
  if (ec) return;
  // A slash at the end would defeat BelowRoot: with "/home/u/" the character it tests in
  // "/home/u/x" is the "x". The root "/" alone keeps its slash.
  std::string text = root.string();
  while (text.size() > 1 && text.back() == '/') text.pop_back();
  Drive& d = g_dos.drives[static_cast<std::size_t>(letter - 'A')];
  d.mapped = true;
  d.root = text;
  d.cwd.clear();
}

void ReadDriveMap() {
  const char* map = std::getenv("KVY_DRIVES");
  if (map == nullptr) {
    MapDrive('C', "/");
    if (const char* home = std::getenv("HOME")) MapDrive('D', home);
    return;
  }
  for (const dosrules::LetterItem& item : dosrules::SplitLetterList(map)) {
    if (item.letter < 'A' || item.letter > 'Z') continue;
    MapDrive(item.letter, item.value);
  }
}

void ReadIdentity() {
  g_dos.user.uid = geteuid();
  g_dos.user.gid = getegid();
  const int n = getgroups(0, nullptr);
  if (n > 0) {
    std::vector<gid_t> groups(static_cast<std::size_t>(n));
    // The second call may fail and return -1; the loop then adds nothing.
    const int got = getgroups(n, groups.data());
    for (int i = 0; i < got; ++i) g_dos.user.groups.push_back(groups[static_cast<std::size_t>(i)]);
  }
}

// The DOS names of the folders from a drive's root down to `host`, which must
// lie inside it and name no link on the way; `at` gets that folder, open.
std::optional<std::vector<std::string>> DosNamesBelow(const fs::path& root, const fs::path& host,
                                                      Spot& at) {
  std::vector<std::string> names;
  at = Spot{OpenRoot(root), {}};
  if (!at.fd) return std::nullopt;
  // Purely textual, so both paths must already be free of links. When they are equal the result is
  // ".", which the loop skips, and the list of names is empty.
  const fs::path relative = host.lexically_relative(root);
  for (const fs::path& part : relative) {
    if (part.empty() || part == ".") continue;
    // A DOS name may depend on the other names in the folder, so it is taken from the folder's
    // whole view and not worked out from the host name alone.
    const auto view = ViewOf(at.fd.get());
    const int i = view ? view->FindHost(part.native()) : -1;
    if (i < 0) return std::nullopt;
    names.push_back(view->dos()[static_cast<std::size_t>(i)]);
    UniqueFd next(openat(at.fd.get(), part.c_str(), kFolderFlags));
    if (!next) return std::nullopt;
    at.fd = std::move(next);
    at.names.push_back(part.native());
  }
  return names;
}

// The drive whose root is the longest prefix of `host` (ties: lowest letter).
char CoveringDrive(const fs::path& host) {
  char best = 0;
  std::size_t best_length = 0;
  for (char letter = 'A'; letter <= 'Z'; ++letter) {
    const Drive* d = DriveOf(letter);
    if (d == nullptr || !BelowRoot(d->root, host.native())) continue;
    // Only a strictly longer root replaces the best so far, which gives ties to the lower letter.
    // With C: at "/" and D: at "/home/u", "/home/u/x" goes to D:, 7 characters against 1.
    if (best == 0 || d->root.native().size() > best_length) {
      best = letter;
      best_length = d->root.native().size();
    }
  }
  return best;
}

// The folder of drive `letter` that DOS names `dos_names` lead to, open.
std::optional<Spot> FolderOf(char letter, const std::vector<std::string>& dos_names) {
  const Drive* d = DriveOf(letter);
  if (d == nullptr) return std::nullopt;
  Spot at{OpenRoot(d->root), {}};
  if (!at.fd) return std::nullopt;
  // StepInto fills these two as it goes; only the open folder is wanted here.
  fs::path folder = d->root;
  std::vector<std::string> names;
  int hops = 0;
  for (const std::string& part : dos_names) {
    if (!StepInto(d->root, at, folder, names, part, hops)) return std::nullopt;
  }
  return at;
}

bool SameFile(int fd, const fs::path& path) {
  struct stat a {};
  struct stat b {};
  // Device and inode are compared because one folder can be spelled in several ways.
  return fstat(fd, &a) == 0 && stat(path.c_str(), &b) == 0 && a.st_dev == b.st_dev &&
         a.st_ino == b.st_ino;
}

bool TakeCurrentDirsFromEnvironment(const fs::path& host_cwd) {
  const char* text = std::getenv("KVY_CWD");
  if (text == nullptr) return false;
  // Everything is collected here first and stored in the drives only after the last check, so a
  // refusal leaves them untouched for TakeCurrentDirs to fill.
  std::array<std::optional<std::vector<std::string>>, 26> dirs;
  char current = 0;
  for (const dosrules::LetterItem& item : dosrules::SplitLetterList(text)) {
    if (item.letter == '*') {
      current = UpperAscii(item.value[0]);
      continue;
    }
    if (DriveOf(item.letter) == nullptr) continue;
    const auto parsed = dosnames::ParseDosPath(item.value);
    // An entry that is not an absolute path without a drive letter is passed over; the others
    // still count.
    if (!parsed || parsed->drive != 0 || !parsed->absolute) continue;
    auto names = dosnames::NormalisePath({}, *parsed);
    if (!names) continue;
    for (std::string& n : *names) n = UpperAscii(n);
    if (FolderOf(item.letter, *names)) {
      dirs[static_cast<std::size_t>(item.letter - 'A')] = std::move(*names);
    }
  }
  // DriveOf must come first: it turns away a missing or unmapped letter, which would index outside
  // the array.
  if (DriveOf(current) == nullptr || !dirs[static_cast<std::size_t>(current - 'A')]) return false;
  const auto folder = FolderOf(current, *dirs[static_cast<std::size_t>(current - 'A')]);
  // The variable may be out of date if a program in between changed its folder without rewriting
  // it. It is accepted only when its current folder is the one the process is really in.
  if (!folder || !SameFile(folder->fd.get(), host_cwd)) return false;
  for (std::size_t i = 0; i < dirs.size(); ++i) {
    if (dirs[i]) g_dos.drives[i].cwd = std::move(*dirs[i]);
  }
  g_dos.current = current;
  return true;
}

void TakeCurrentDirs() {
  std::error_code ec;
  const auto host_cwd = RealPath(fs::current_path(ec));
  // The environment is tried first because it can give a folder for each drive, while the host's
  // folder tells about one drive only.
  if (host_cwd && TakeCurrentDirsFromEnvironment(*host_cwd)) return;
  const char covering = host_cwd ? CoveringDrive(*host_cwd) : 0;
  if (covering != 0) {
    Drive& d = *DriveOf(covering);
    Spot at;
    if (auto names = DosNamesBelow(d.root, *host_cwd, at)) {
      d.cwd = std::move(*names);
      g_dos.current = covering;
      return;
    }
  }
  // The host's folder is on no drive: start on C: (or the first drive) at its root.
  g_dos.current = 'C';
  // With no drive mapped at all, the letter stays C and Resolve reports a bad path for it. The
  // host's own folder is not changed on this way out.
  if (DriveOf('C') == nullptr) {
    for (char letter = 'A'; letter <= 'Z'; ++letter) {
      if (DriveOf(letter) != nullptr) {
        g_dos.current = letter;
        break;
      }
    }
  }
}

}  // namespace

void EnsureReady() {
  if (g_dos.ready) return;
  g_dos.ready = true;
  // The map has to come before the current folders, which are looked up through DriveOf.
  ReadDriveMap();
  ReadIdentity();
  TakeCurrentDirs();
}

}  // namespace dosimpl

using namespace dosimpl;  // NOLINT(google-build-using-namespace): the layer's own internals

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

std::string dosimpl::DosPathText(char drive, const std::vector<std::string>& names) {
  // No names give "C:" without a backslash, so DosPathOf writes a drive's root itself.
  std::string text = {drive, ':'};
  for (const std::string& name : names) text += "\\" + name;
  return text;
}

std::string CurrentDir(char drive) {
  EnsureReady();
  drive = UpperAscii(drive);
  const Drive* d = DriveOf(drive);
  // An unmapped drive gives the same text as a drive at its root.
  return DosPathText(drive, d != nullptr ? d->cwd : std::vector<std::string>{});
}

bool SetCurrentDrive(char letter) {
  EnsureReady();
  SettleBuffers();  // names as DOS sees them after an erase
  Drive* d = DriveOf(letter);
  if (d == nullptr) return false;
  auto folder = FolderOf(letter, d->cwd);
  if (!folder) {  // the folder went away: back to the root
    d->cwd.clear();
    folder = FolderOf(letter, d->cwd);
  }
  // The host's folder moves along with the current drive, and the letter changes only once that
  // has worked. TakeCurrentDirsFromEnvironment compares the two, so they must agree.
  if (!folder || fchdir(folder->fd.get()) != 0) return false;
  g_dos.current = UpperAscii(letter);
  return true;
}

DosError ChangeDir(std::string_view path) {
  SettleBuffers();  // names as DOS sees them after an erase
  Resolved r = Resolve(path);
  const auto folder = OpenResolvedFolder(r);
  if (!folder) return DosError::kPathNotFound;
  Drive& d = *DriveOf(r.drive);
  // Only the current drive's folder is the host's folder too; for another drive the change is just
  // recorded. The host's call comes first, so its failure leaves the DOS folder as it was.
  if (r.drive == g_dos.current && fchdir(folder->fd.get()) != 0) {
    return LastHostError(dosrules::HostCall::kOther);
  }
  d.cwd = r.dos_names;
  return DosError::kOk;
}

std::string CurrentDirsForChild() {
  EnsureReady();
  std::string text;
  for (char letter = 'A'; letter <= 'Z'; ++letter) {
    const Drive* d = DriveOf(letter);
    if (d == nullptr) continue;
    text += letter;
    text += '=';
    // The reader accepts absolute paths only, so a root is written as a single backslash. C: in
    // \KVY and D: at its root, with C: current, give "C=\KVY;D=\;*=C".
    if (d->cwd.empty()) text += '\\';
    for (const std::string& name : d->cwd) text += "\\" + name;
    text += ';';
  }
  text += "*=";
  text += g_dos.current;
  return text;
}

std::optional<fs::path> HostPath(std::string_view dos_path) {
  SettleBuffers();  // names as DOS sees them after an erase
  const Resolved r = Resolve(dos_path);
  // A last name that does not exist is no error here, so a path for a new file is given as long as
  // its folder exists.
  if (r.error != DosError::kOk) return std::nullopt;
  return r.Host();
}

std::optional<std::string> DosPathOf(const fs::path& host_path) {
  EnsureReady();
  SettleBuffers();  // names as DOS sees them after an erase
  std::error_code ec;
  // Links are resolved first because DosNamesBelow refuses them on its way down. The end of the
  // path may be missing.
  const fs::path host = fs::weakly_canonical(fs::absolute(host_path, ec), ec);
  if (ec) return std::nullopt;
  const char letter = CoveringDrive(host);
  if (letter == 0) return std::nullopt;
  const Drive& d = *DriveOf(letter);
  if (host == d.root) return std::string{letter, ':', '\\'};
  Spot at;
  auto names = DosNamesBelow(d.root, host.parent_path(), at);
  if (!names) return std::nullopt;
  const std::string last = host.filename().string();
  const auto view = ViewOf(at.fd.get());
  if (!view) return std::nullopt;
  // An entry that exists has its DOS name in the view. One that does not is accepted only if its
  // name already fits 8.3, for no other DOS name is known for it yet.
  const int i = view->FindHost(last);
  if (i >= 0) {
    names->push_back(view->dos()[static_cast<std::size_t>(i)]);
  } else if (dosnames::IsValid83(last)) {
    names->push_back(UpperAscii(last));
  } else {
    return std::nullopt;
  }
  return DosPathText(letter, *names);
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
  // When there is no DOS path the program ends here, so callers need not handle an empty result.
  if (const auto dos = ec ? std::nullopt : DosPathOf(host)) return *dos;
  TheConsoleIo().WriteBytes("The program's folder is on no drive: " + host.string() + "\r\n");
  ExitProgram(1);
}

std::string ParamStr(int index) {
  if (index == 0) return ProgramPath();
  // The arguments are joined and split again at blanks, as one command line: "a b" and "c" make
  // three words, and index 2 gives "b".
  std::string tail;
  for (const std::string& arg : g_dos.args) {
    if (!tail.empty()) tail += ' ';
    tail += arg;
  }
  // The cast matters where char is signed: bytes from 0x80 up would be negative and count as
  // blanks.
  const auto separates = [](char c) { return static_cast<unsigned char>(c) <= ' '; };
  int word = 0;
  std::size_t at = 0;
  while (at < tail.size()) {
    while (at < tail.size() && separates(tail[at])) ++at;
    const std::size_t start = at;
    while (at < tail.size() && !separates(tail[at])) ++at;
    // The test for a non-empty word keeps blanks at the end from counting as one. An index that is
    // negative or past the last word gives the empty string.
    if (at > start && ++word == index) return tail.substr(start, at - start);
  }
  return {};
}

}  // namespace pc
