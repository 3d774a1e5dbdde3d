// The folder cache: a folder's DOS view (its host names in byte order and
// their DOS names) is read once and reused while the folder is unchanged, so
// a single name costs a map lookup instead of a listing. Each use checks the
// folder with one fstat (device, inode, size, change and modification times
// to the nanosecond) and reads it afresh on any difference.
//
// File-system timestamps are coarse: two changes within one tick of the
// clock the file system stamps with can leave a folder with the same times.
// So a view is trusted later only when the folder's last change was clearly
// older than the moment it was read (kSettledNs); a view read from a folder
// changed just before is used for that one lookup and read again next time.
// A literal name in a large folder whose view is not trusted is found with
// direct probes of its letter-case variants instead of a listing: the entry
// DOS sees under a name without '~' is the first variant in byte order.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <utility>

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
// Probes replace a listing when a folder holds at least this many entries
// and at least eight times as many as the name has letter-case variants (a
// probe costs a few times what one entry of a listing costs).
constexpr std::size_t kProbeFolderEntries = 1024;
constexpr std::size_t kEntriesPerProbe = 8;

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

struct Entry {
  Snapshot snapshot;
  bool trusted = false;
  std::shared_ptr<const FolderView> view;
  std::uint64_t used = 0;
};

struct Cache {
  bool enabled = true;
  std::int64_t clock_offset_ns = 0;  // tests: how much later reads seem to happen
  std::map<std::pair<dev_t, ino_t>, Entry> entries;
  std::uint64_t uses = 0;
};

Cache g_cache;

std::int64_t Now() {
  timespec t{};
  clock_gettime(CLOCK_REALTIME, &t);
  return Nanoseconds(t) + g_cache.clock_offset_ns;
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
    g_cache.entries.erase(oldest);
  }
}

// The cached view of a folder whose status is `st`, while it is unchanged.
std::shared_ptr<const FolderView> Cached(const struct stat& st) {
  if (!g_cache.enabled) return nullptr;
  const auto it = g_cache.entries.find({st.st_dev, st.st_ino});
  if (it == g_cache.entries.end() || !it->second.trusted ||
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
  read.st = st;
  read.read_at = Now();
  if (!ReadNames(folder_fd, read.host)) {
    g_cache.entries.erase({st.st_dev, st.st_ino});
    return nullptr;
  }
  return CompleteView(std::move(read));
}

// The entry DOS name `dos_name` (no '~') names, found by probing its letter-case variants in byte order: upper case
// sorts before lower case, so counting up with the first letter as the
// highest bit visits them in byte order and the first that exists wins.
Lookup Probe(int folder_fd, const std::string& dos_name, std::string& host_name) {
  std::vector<std::size_t> letters;
  for (std::size_t i = 0; i < dos_name.size(); ++i) {
    if (dos_name[i] >= 'A' && dos_name[i] <= 'Z') letters.push_back(i);
  }
  const std::uint32_t count = 1u << letters.size();
  std::string candidate = dos_name;
  for (std::uint32_t variant = 0; variant < count; ++variant) {
    for (std::size_t b = 0; b < letters.size(); ++b) {
      const bool lower = (variant >> (letters.size() - 1 - b)) & 1u;
      const char upper = dos_name[letters[b]];
      candidate[letters[b]] = lower ? static_cast<char>(upper - 'A' + 'a') : upper;
    }
    struct stat st {};
    if (fstatat(folder_fd, candidate.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
      host_name = candidate;
      return Lookup::kFound;
    }
  }
  return Lookup::kMissing;
}

// Whether probing finds `dos_name` in a folder of about `entries` entries
// more cheaply than a listing, and exactly.
bool WorthProbing(const std::string& dos_name, std::size_t entries) {
  if (dos_name.find('~') != std::string::npos || entries < kProbeFolderEntries) return false;
  const auto letters = std::count_if(dos_name.begin(), dos_name.end(),
                                     [](char c) { return c >= 'A' && c <= 'Z'; });
  return letters < 20 && (std::size_t{1} << letters) * kEntriesPerProbe <= entries;
}

}  // namespace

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
  out.read_at = Now();
  return ReadNames(folder_fd, out.host);
}

std::shared_ptr<const FolderView> CompleteView(FolderRead&& read) {
  std::sort(read.host.begin(), read.host.end());
  std::vector<std::string> dos = dosnames::DosNamesFor(read.host);
  auto view = std::make_shared<const FolderView>(std::move(read.host), std::move(dos));
  if (!g_cache.enabled) return view;
  const Snapshot seen = SnapshotOf(read.st);
  Entry& e = g_cache.entries[{read.st.st_dev, read.st.st_ino}];
  e.snapshot = seen;
  e.trusted = std::max(seen.mtime, seen.ctime) < read.read_at - kSettledNs;
  e.view = view;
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
    const auto it = g_cache.entries.find({st.st_dev, st.st_ino});
    const bool current = it != g_cache.entries.end() && it->second.trusted &&
                         it->second.snapshot == SnapshotOf(st);
    const std::size_t known = it != g_cache.entries.end() ? it->second.view->host().size() : 0;
    // About 32 bytes of a folder's size per entry on the common file systems.
    const auto estimated = std::max(known, static_cast<std::size_t>(st.st_size) / 32);
    if (!current && WorthProbing(dos_name, estimated)) return Probe(folder_fd, dos_name, host_name);
  }
  const auto view = ViewFor(folder_fd, st);
  if (!view) return Lookup::kUnreadable;
  const int i = view->FindDos(dos_name);
  if (i < 0) return Lookup::kMissing;
  host_name = view->host()[static_cast<std::size_t>(i)];
  return Lookup::kFound;
}

void ResetFolderCache() {
  g_cache = Cache{};
}

}  // namespace dosimpl

namespace internal {

void SetFolderCache(bool on) {
  dosimpl::g_cache.enabled = on;
  dosimpl::g_cache.entries.clear();
}

void SetFolderCacheClockOffset(std::int64_t nanoseconds) {
  dosimpl::g_cache.clock_offset_ns = nanoseconds;
  dosimpl::g_cache.entries.clear();
}

}  // namespace internal

}  // namespace pc
