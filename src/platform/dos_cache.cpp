// The folder cache: a folder's DOS view (its host names in byte order and
// their DOS names) is read once and reused while the folder is unchanged, so
// a single name costs a map lookup instead of a listing. Each use checks the
// folder with one fstat (device, inode, size, change and modification times
// to the nanosecond) and reads it afresh on any difference.
//
// Whether an unchanged fstat proves an unchanged folder depends on the
// timestamps. Where the kernel hands out fine-grained change times once a
// folder's times have been read (Linux 6.13 and later on ext4, xfs, btrfs
// and tmpfs), every change after an fstat gives the folder a later change
// time, so a view read between two equal fstats is trusted at once. Elsewhere
// timestamps are coarse: two changes within one tick can leave a folder with
// the same times, so a view is trusted later only when the folder's last
// change was clearly older than the moment it was read (kSettledNs); a view
// read from a folder changed just before is used for that one lookup and
// read again next time.
//
// A literal name in a large folder whose view is not trusted is found with
// direct probes of its letter-case variants instead of a listing: the entry
// DOS sees under a name without '~' is the first variant in byte order. The
// answers of probes are kept per folder under the same rule as a view. A
// folder that changed since this process last probed it is watched from then
// on (inotify, on a local file system): the kernel queues an event for every
// name added to or removed from it, in the order the changes were made and
// before the call that made them returns, so each operation first applies
// the queued events to the kept answers, and they stay exact through any
// change, this process's own included.
#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/syscall.h>
#include <sys/sysmacros.h>
#include <sys/utsname.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <map>
#include <optional>
#include <string>
#include <utility>

#include "platform/ascii.h"
#include "platform/dos_internal.h"
#include "platform/dos_names.h"
#include "platform/internal.h"

namespace pc {

namespace dosimpl {

namespace {

// A change this long before a folder was read cannot share a timestamp with
// a later one on any file system we meet (FAT stamps in 2-second steps).
constexpr std::int64_t kSettledNs = 3'000'000'000;
constexpr std::size_t kMaxFolders = 64;
// Probe answers kept for one folder; more start the memo afresh.
constexpr std::size_t kMaxProbedNames = 256;
// Probes replace a listing when a folder holds at least this many entries
// and at least eight times as many as the name has letter-case variants (a
// probe costs a few times what one entry of a listing costs).
constexpr std::size_t kProbeFolderEntries = 1024;
constexpr std::size_t kEntriesPerProbe = 8;

// File-system types (statfs f_type) whose kernels give fine-grained change
// times after a read of them.
constexpr std::uint64_t kExt4Magic = 0xEF53;  // also ext2 and ext3: told apart by the mount
constexpr std::uint64_t kXfsMagic = 0x58465342;
constexpr std::uint64_t kBtrfsMagic = 0x9123683E;
constexpr std::uint64_t kTmpfsMagic = 0x01021994;

// What a watched folder reports: every name that comes or goes.
constexpr std::uint32_t kWatchMask =
    IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_DELETE_SELF | IN_ONLYDIR;

std::int64_t Nanoseconds(const timespec& t) {
  return static_cast<std::int64_t>(t.tv_sec) * 1'000'000'000 + t.tv_nsec;
}

struct Snapshot {
  dev_t dev = 0;
  ino_t ino = 0;
  off_t size = 0;
  std::int64_t mtime = 0;
  std::int64_t ctime = 0;
  bool operator==(const Snapshot&) const = default;
};

Snapshot SnapshotOf(const struct stat& st) {
  return {st.st_dev, st.st_ino, st.st_size, Nanoseconds(st.st_mtim), Nanoseconds(st.st_ctim)};
}

struct FileSystemTraits {
  bool fine_stamps = false;  // a later change time for every change after an fstat
  bool local = false;        // every change made through this kernel, so inotify sees it
};

struct Entry {
  // The view, read while the folder had `snapshot`; used only when trusted.
  Snapshot snapshot;
  bool trusted = false;
  std::shared_ptr<const FolderView> view;
  // Probe answers, each trusted while the folder is watched (`watch`, kept
  // up to date by its events) or else while it has `probed_at`.
  std::optional<Snapshot> probed_at;
  int watch = -1;
  std::uint64_t events = 0;             // events of the watch applied so far
  std::optional<Snapshot> last_probed;  // the folder as this process last probed it
  std::unordered_map<std::string, KnownName> probed;
  // The folder held open while anything of it is trusted, so the kernel
  // keeps its in-memory inode, which carries the mark that its times were read.
  UniqueFd hold;
  std::uint64_t used = 0;
};

struct Cache {
  bool enabled = true;
  bool coarse_only = false;          // tests: every folder treated as coarsely stamped
  std::int64_t clock_offset_ns = 0;  // tests: how much later reads seem to happen
  std::map<std::pair<dev_t, ino_t>, Entry> entries;
  std::map<dev_t, FileSystemTraits> devices;
  std::uint64_t uses = 0;
  std::uint64_t probes = 0;  // letter-case variants probed (tests read it)
  UniqueFd events;           // the inotify instance of the watched folders
  bool events_failed = false;
  std::unordered_map<int, std::pair<dev_t, ino_t>> watched;  // watch -> folder
};

Cache g_cache;

std::int64_t Now() {
  timespec t{};
  clock_gettime(CLOCK_REALTIME, &t);
  return Nanoseconds(t) + g_cache.clock_offset_ns;
}

// The file-system type named in /proc/self/mountinfo for the device, or "".
std::string MountTypeOf(dev_t dev) {
  UniqueFd fd(open("/proc/self/mountinfo", O_RDONLY | O_CLOEXEC));
  if (!fd) return {};
  std::string text;
  char chunk[16384];
  for (;;) {
    const ssize_t n = read(fd.get(), chunk, sizeof chunk);
    if (n < 0) return {};
    if (n == 0) break;
    text.append(chunk, static_cast<std::size_t>(n));
  }
  const std::string device = std::to_string(major(dev)) + ":" + std::to_string(minor(dev));
  std::string_view rest = text;
  while (!rest.empty()) {
    const std::size_t end = rest.find('\n');
    const std::string_view line = rest.substr(0, end);
    rest = end == std::string_view::npos ? std::string_view{} : rest.substr(end + 1);
    // "id parent major:minor root mount options [optional...] - type source ..."
    const std::size_t a = line.find(' ');
    const std::size_t b = a == std::string_view::npos ? a : line.find(' ', a + 1);
    const std::size_t c = b == std::string_view::npos ? b : line.find(' ', b + 1);
    if (c == std::string_view::npos || line.substr(b + 1, c - b - 1) != device) continue;
    const std::size_t dash = line.find(" - ");
    if (dash == std::string_view::npos) return {};
    const std::string_view tail = line.substr(dash + 3);
    return std::string(tail.substr(0, tail.find(' ')));
  }
  return {};
}

// What the file system of the folder open at `fd`, whose status is `st`,
// guarantees; nothing where tests treat every folder as coarsely stamped.
FileSystemTraits TraitsOf(int folder_fd, const struct stat& st) {
  if (g_cache.coarse_only) return {};
  static const std::string release = [] {
    struct utsname u {};
    return uname(&u) == 0 ? std::string(u.release) : std::string();
  }();
  const auto known = g_cache.devices.find(st.st_dev);
  if (known != g_cache.devices.end()) return known->second;
  struct statfs fs {};
  FileSystemTraits traits;
  if (fstatfs(folder_fd, &fs) == 0) {
    const auto type = static_cast<std::uint64_t>(fs.f_type);
    traits.fine_stamps =
        FineChangeTimes(release, type, type == kExt4Magic ? MountTypeOf(st.st_dev) : "");
    traits.local = ReportsEveryChange(type);
  }
  g_cache.devices[st.st_dev] = traits;
  return traits;
}

// Whether the folder open at `fd`, whose status is `st`, has change times
// that an fstat makes strictly later for the next change.
bool FineStamps(int folder_fd, const struct stat& st) {
  return st.st_ctim.tv_nsec != 0 && TraitsOf(folder_fd, st).fine_stamps;  // sub-second times
}

// ---- Watched folders -------------------------------------------------------

// Starts watching the folder open at `fd`; the watch, or -1 where the file
// system may change without this kernel seeing it or inotify is not to be had.
int AddWatch(int folder_fd, const struct stat& st) {
  if (!TraitsOf(folder_fd, st).local) return -1;
  if (!g_cache.events && !g_cache.events_failed) {
    g_cache.events.reset(inotify_init1(IN_NONBLOCK | IN_CLOEXEC));
    g_cache.events_failed = !g_cache.events;
  }
  if (!g_cache.events) return -1;
  const std::string self = "/proc/self/fd/" + std::to_string(folder_fd);
  const int watch = inotify_add_watch(g_cache.events.get(), self.c_str(), kWatchMask);
  if (watch >= 0) g_cache.watched[watch] = {st.st_dev, st.st_ino};
  return watch;
}

void StopWatching(Entry& e) {
  if (e.watch < 0) return;
  inotify_rm_watch(g_cache.events.get(), e.watch);
  g_cache.watched.erase(e.watch);
  e.watch = -1;
}

void ForgetAllEntries() {
  for (auto& [key, e] : g_cache.entries) StopWatching(e);
  g_cache.entries.clear();
}

void ForgetWatchedAnswers() {
  for (auto& [key, e] : g_cache.entries) {
    if (e.watch >= 0) e.probed.clear();
  }
}

// Host name `name` came into or left a watched folder: the kept answer for
// its DOS name follows, or is dropped where what is kept cannot tell.
void ApplyEvent(Entry& e, std::string_view name, bool added) {
  const auto it = e.probed.find(UpperAscii(name));
  if (it == e.probed.end()) return;
  KnownName& k = it->second;
  if (added) {
    if (k.first.empty()) {
      k = {std::string(name), true};
    } else if (name != k.first) {
      if (name < k.first) k.first = name;
      k.only = false;
    }
  } else if (k.first == name && k.only) {
    k = {};
  } else if (k.first.empty() || name <= k.first || k.only) {
    e.probed.erase(it);  // gone before it was seen, or the first of several gone
  }                      // a later variant gone: the first stays
}

// Applies every event queued for the watched folders.
void Drain() {
  if (!g_cache.events || g_cache.watched.empty()) return;
  alignas(inotify_event) char buffer[8192];
  for (;;) {
    const ssize_t n = read(g_cache.events.get(), buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno == EAGAIN) return;
    if (n <= 0) {
      ForgetWatchedAnswers();  // events lost: no answer can be vouched for
      return;
    }
    for (const char* p = buffer; p < buffer + n;) {
      inotify_event ev{};
      std::memcpy(&ev, p, sizeof ev);
      const char* name = p + sizeof ev;
      p += sizeof ev + ev.len;
      if (ev.mask & IN_Q_OVERFLOW) {
        ForgetWatchedAnswers();
        continue;
      }
      const auto w = g_cache.watched.find(ev.wd);
      if (w == g_cache.watched.end()) continue;
      const auto it = g_cache.entries.find(w->second);
      if (it == g_cache.entries.end()) continue;
      Entry& e = it->second;
      if (ev.mask & (IN_IGNORED | IN_DELETE_SELF)) {  // the folder is gone, or its file system
        StopWatching(e);
        e.probed.clear();
      } else if (ev.len > 0) {
        ++e.events;
        ApplyEvent(e, std::string_view(name, strnlen(name, ev.len)),
                   (ev.mask & (IN_CREATE | IN_MOVED_TO)) != 0);
      }
    }
  }
}

// Whether what was read of the folder open at `fd` between the fstat `before`
// and now, starting at `started`, still holds while the folder shows `before`.
bool ReadIsTrusted(int folder_fd, const struct stat& before, std::int64_t started) {
  const Snapshot seen = SnapshotOf(before);
  if (FineStamps(folder_fd, before)) {
    struct stat after {};
    return fstat(folder_fd, &after) == 0 && SnapshotOf(after) == seen;
  }
  return std::max(seen.mtime, seen.ctime) < started - kSettledNs;
}

// Reads from the folder, which waits for any change of it in progress (a
// listing and a change exclude each other). The read starts at the end where
// the file system can seek there, so it returns at once; the wait is the
// same from any position. False when it cannot read.
bool WaitForChangesInFlight(int folder_fd) {
  UniqueFd own(openat(folder_fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!own) return false;
  lseek(own.get(), 0, SEEK_END);  // where it fails, the read starts at the beginning
  alignas(8) char buffer[1024];
  return syscall(SYS_getdents64, own.get(), buffer, sizeof buffer) >= 0;
}

bool ReadNames(int folder_fd, std::vector<std::string>& host) {
  UniqueFd own(openat(folder_fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  DIR* dir = own ? fdopendir(own.get()) : nullptr;
  if (dir == nullptr) return false;
  own.release();
  host.clear();
  while (const dirent* e = readdir(dir)) {
    const std::string_view name = e->d_name;
    if (name == "." || name == "..") continue;
    host.emplace_back(name);
  }
  closedir(dir);
  return true;
}

void Evict() {
  while (g_cache.entries.size() > kMaxFolders) {
    auto oldest = g_cache.entries.begin();
    for (auto it = g_cache.entries.begin(); it != g_cache.entries.end(); ++it) {
      if (it->second.used < oldest->second.used) oldest = it;
    }
    StopWatching(oldest->second);
    g_cache.entries.erase(oldest);
  }
}

// Holds the folder open for a trusted entry (a second descriptor of it).
void Hold(Entry& e, int folder_fd) {
  if (!e.hold) e.hold.reset(fcntl(folder_fd, F_DUPFD_CLOEXEC, 0));
}

// The cached view of a folder whose status is `st`, while it is unchanged.
std::shared_ptr<const FolderView> Cached(const struct stat& st) {
  if (!g_cache.enabled) return nullptr;
  const auto it = g_cache.entries.find({st.st_dev, st.st_ino});
  if (it == g_cache.entries.end() || !it->second.view || !it->second.trusted ||
      !(it->second.snapshot == SnapshotOf(st))) {
    return nullptr;
  }
  it->second.used = ++g_cache.uses;
  return it->second.view;
}

// The view of the folder open at `fd` whose status is `st`.
std::shared_ptr<const FolderView> ViewFor(int folder_fd, const struct stat& st) {
  if (auto view = Cached(st)) return view;
  FolderRead read;
  if (!ReadFolder(folder_fd, st, read)) {
    const auto it = g_cache.entries.find({st.st_dev, st.st_ino});
    if (it != g_cache.entries.end()) {
      StopWatching(it->second);
      g_cache.entries.erase(it);
    }
    return nullptr;
  }
  return CompleteView(std::move(read));
}

// The entry DOS name `dos_name` (no '~') names, found by probing its
// letter-case variants in byte order: the first that exists wins. The last
// variant (all letters in lower case) found is known to be the only one.
KnownName Probe(int folder_fd, const std::string& dos_name) {
  CaseVariants variants(dos_name);
  std::string candidate;
  while (variants.Next(candidate)) {
    if (VariantExists(folder_fd, candidate)) {
      const bool last = candidate == LowerAscii(dos_name);
      return {std::move(candidate), last};
    }
  }
  return {};
}

Lookup Answer(const KnownName& known, std::string& host_name) {
  if (known.first.empty()) return Lookup::kMissing;
  host_name = known.first;
  return Lookup::kFound;
}

// Probes for `dos_name` in the folder open at `fd` whose status is `st`, and
// keeps the answer when it is trusted.
Lookup ProbeAndKeep(int folder_fd, const struct stat& st, const std::string& dos_name,
                    std::string& host_name) {
  const std::pair key{st.st_dev, st.st_ino};
  const Snapshot seen = SnapshotOf(st);
  const auto known = g_cache.entries.find(key);
  int watch = known != g_cache.entries.end() ? known->second.watch : -1;
  // A folder that changed since this process last probed it is watched from
  // then on. (Only then: a watch costs the process a few milliseconds at its
  // exit, which a short run in a folder that stays still should not pay.)
  if (watch < 0 && known != g_cache.entries.end() && known->second.last_probed &&
      *known->second.last_probed != seen) {
    watch = AddWatch(folder_fd, st);
  }
  if (watch >= 0) {
    // Watched from before the probes: a change made after them comes as an
    // event and is applied to the answer at the next operation. An answer
    // during whose probes the folder changed is not kept.
    Entry& e = g_cache.entries[key];
    if (e.watch != watch) {
      e.probed.clear();
      e.probed_at.reset();
    }
    e.watch = watch;
    const std::uint64_t events_before = e.events;  // the lookup has applied the queue
    KnownName found = Probe(folder_fd, dos_name);
    Drain();
    const Lookup answer = Answer(found, host_name);
    if (e.watch >= 0 && e.events == events_before) {
      if (e.probed.size() >= kMaxProbedNames) e.probed.clear();
      e.probed[dos_name] = std::move(found);
    }
    e.used = ++g_cache.uses;
    Evict();
    return answer;
  }
  const std::int64_t started = Now();
  // A change stamps the folder before its entry shows to a lookup (both
  // under the folder's lock), so a change in flight at the fstat could be
  // missed by the probes with no later stamp to tell. Reading the folder
  // takes that lock too: once it returns, every such change is complete.
  const bool settled_changes = !FineStamps(folder_fd, st) || WaitForChangesInFlight(folder_fd);
  const KnownName probed = Probe(folder_fd, dos_name);
  const Lookup found = Answer(probed, host_name);
  Entry& e = g_cache.entries[key];
  e.last_probed = seen;
  e.used = ++g_cache.uses;
  if (!settled_changes || !ReadIsTrusted(folder_fd, st, started)) {
    Evict();
    return found;
  }
  if (e.probed_at != seen || e.probed.size() >= kMaxProbedNames) {
    e.probed.clear();
    e.probed_at = seen;
  }
  e.probed[dos_name] = probed;
  Hold(e, folder_fd);
  Evict();
  return found;
}

// Whether probing finds `dos_name` in a folder of about `entries` entries
// more cheaply than a listing, and exactly.
bool WorthProbing(const std::string& dos_name, std::size_t entries) {
  if (dos_name.find('~') != std::string::npos || entries < kProbeFolderEntries) return false;
  const auto letters =
      std::count_if(dos_name.begin(), dos_name.end(), [](char c) { return c >= 'A' && c <= 'Z'; });
  return ProbesCheaper(static_cast<std::size_t>(letters), entries);
}

// "6.13.0-foo" -> {6, 13}; {0, 0} when it does not start so.
std::pair<int, int> KernelVersion(std::string_view release) {
  int major_version = 0;
  int minor_version = 0;
  const char* end = release.data() + release.size();
  auto [p, error] = std::from_chars(release.data(), end, major_version);
  if (error != std::errc() || p == end || *p != '.') return {0, 0};
  auto [q, error2] = std::from_chars(p + 1, end, minor_version);
  if (error2 != std::errc() || q == p + 1) return {0, 0};
  return {major_version, minor_version};
}

}  // namespace

CaseVariants::CaseVariants(std::string upper) : upper_(std::move(upper)) {
  for (std::size_t i = 0; i < upper_.size(); ++i) {
    if (upper_[i] >= 'A' && upper_[i] <= 'Z') letters_.push_back(i);
  }
}

bool CaseVariants::Next(std::string& variant) {
  if (next_ >= (std::uint64_t{1} << letters_.size())) return false;
  variant = upper_;
  for (std::size_t b = 0; b < letters_.size(); ++b) {
    const bool lower = (next_ >> (letters_.size() - 1 - b)) & 1u;
    const char upper = upper_[letters_[b]];
    variant[letters_[b]] = lower ? LowerAscii(upper) : upper;
  }
  ++next_;
  return true;
}

bool ReportsEveryChange(std::uint64_t fs_type) {
  switch (fs_type) {
    case kExt4Magic:
    case kXfsMagic:
    case kBtrfsMagic:
    case kTmpfsMagic:
      return true;
    default:  // network, FUSE and overlay file systems change behind the kernel's back
      return false;
  }
}

bool FineChangeTimes(std::string_view kernel_release, std::uint64_t fs_type,
                     std::string_view mount_type) {
  const auto [major_version, minor_version] = KernelVersion(kernel_release);
  if (major_version < 6 || (major_version == 6 && minor_version < 13)) return false;
  switch (fs_type) {
    case kXfsMagic:
    case kBtrfsMagic:
    case kTmpfsMagic:
      return true;
    case kExt4Magic:  // ext2 and ext3 share the magic but not the fine times
      return mount_type == "ext4";
    default:
      return false;
  }
}

FolderView::FolderView(std::vector<std::string> host, std::vector<std::string> dos)
    : host_(std::move(host)), dos_(std::move(dos)) {}

int FolderView::FindDos(std::string_view dos_name) const {
  if (by_dos_.empty() && !dos_.empty()) {
    by_dos_.reserve(dos_.size());
    for (std::size_t i = 0; i < dos_.size(); ++i) by_dos_.emplace(dos_[i], static_cast<int>(i));
  }
  const auto it = by_dos_.find(dos_name);
  return it == by_dos_.end() ? -1 : it->second;
}

int FolderView::FindHost(std::string_view host_name) const {
  const auto it = std::lower_bound(host_.begin(), host_.end(), host_name);
  if (it == host_.end() || *it != host_name) return -1;
  return static_cast<int>(it - host_.begin());
}

std::shared_ptr<const FolderView> CachedViewOf(int folder_fd, struct stat& st) {
  if (fstat(folder_fd, &st) != 0) return nullptr;
  return Cached(st);
}

bool ReadFolder(int folder_fd, const struct stat& st, FolderRead& out) {
  out.st = st;
  const std::int64_t started = Now();
  if (!ReadNames(folder_fd, out.host)) return false;
  out.trusted = g_cache.enabled && ReadIsTrusted(folder_fd, st, started);
  if (out.trusted) {
    const auto it = g_cache.entries.find({st.st_dev, st.st_ino});
    if (it == g_cache.entries.end() || !it->second.hold) {
      out.hold.reset(fcntl(folder_fd, F_DUPFD_CLOEXEC, 0));
    }
  }
  return true;
}

std::shared_ptr<const FolderView> CompleteView(FolderRead&& read) {
  std::sort(read.host.begin(), read.host.end());
  std::vector<std::string> dos = dosnames::DosNamesFor(read.host);
  auto view = std::make_shared<const FolderView>(std::move(read.host), std::move(dos));
  if (!g_cache.enabled) return view;
  Entry& e = g_cache.entries[{read.st.st_dev, read.st.st_ino}];
  e.snapshot = SnapshotOf(read.st);
  e.trusted = read.trusted;
  e.view = view;
  if (read.hold && !e.hold) e.hold = std::move(read.hold);
  e.used = ++g_cache.uses;
  Evict();
  return view;
}

std::shared_ptr<const FolderView> ViewOf(int folder_fd) {
  struct stat st {};
  if (fstat(folder_fd, &st) != 0) return nullptr;
  return ViewFor(folder_fd, st);
}

Lookup LookUp(int folder_fd, const std::string& dos_name, std::string& host_name) {
  struct stat st {};
  if (fstat(folder_fd, &st) != 0) return Lookup::kUnreadable;
  if (g_cache.enabled) {
    Drain();
    const auto it = g_cache.entries.find({st.st_dev, st.st_ino});
    const Snapshot now = SnapshotOf(st);
    bool current = false;
    std::size_t known = 0;
    if (it != g_cache.entries.end()) {
      Entry& e = it->second;
      current = e.view && e.trusted && e.snapshot == now;
      if (e.view) known = e.view->host().size();
      if (!current && (e.watch >= 0 || e.probed_at == now)) {
        const auto answer = e.probed.find(dos_name);
        if (answer != e.probed.end()) {
          e.used = ++g_cache.uses;
          return Answer(answer->second, host_name);
        }
      }
    }
    const auto estimated = std::max(known, EstimatedEntries(st));
    if (!current && WorthProbing(dos_name, estimated)) {
      return ProbeAndKeep(folder_fd, st, dos_name, host_name);
    }
  }
  const auto view = ViewFor(folder_fd, st);
  if (!view) return Lookup::kUnreadable;
  const int i = view->FindDos(dos_name);
  if (i < 0) return Lookup::kMissing;
  host_name = view->host()[static_cast<std::size_t>(i)];
  return Lookup::kFound;
}

std::optional<KnownName> KnownProbe(const struct stat& st, const std::string& dos_name) {
  if (!g_cache.enabled) return std::nullopt;
  Drain();
  const auto it = g_cache.entries.find({st.st_dev, st.st_ino});
  if (it == g_cache.entries.end() ||
      (it->second.watch < 0 && it->second.probed_at != SnapshotOf(st))) {
    return std::nullopt;
  }
  const auto answer = it->second.probed.find(dos_name);
  if (answer == it->second.probed.end()) return std::nullopt;
  return answer->second;
}

bool VariantExists(int folder_fd, const std::string& host_name) {
  ++g_cache.probes;
  struct stat st {};
  return fstatat(folder_fd, host_name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
}

bool ProbesCheaper(std::size_t letters, std::size_t entries) {
  return letters < 20 && (std::size_t{1} << letters) * kEntriesPerProbe <= entries;
}

std::size_t EstimatedEntries(const struct stat& folder) {
  // About 32 bytes of a folder's size per entry on the common file systems.
  return static_cast<std::size_t>(folder.st_size) / 32;
}

std::uint64_t ProbesMade() {
  return g_cache.probes;
}

void ResetFolderCache() {
  g_cache = Cache{};
}

void SetCoarseStampsOnly(bool on) {
  g_cache.coarse_only = on;
  g_cache.devices.clear();
  ForgetAllEntries();
}

}  // namespace dosimpl

namespace internal {

void SetFolderCache(bool on) {
  dosimpl::g_cache.enabled = on;
  dosimpl::ForgetAllEntries();
}

void SetFolderCacheClockOffset(std::int64_t nanoseconds) {
  dosimpl::g_cache.clock_offset_ns = nanoseconds;
  dosimpl::ForgetAllEntries();
}

}  // namespace internal

}  // namespace pc
