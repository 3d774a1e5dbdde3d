// Byte and text files, and the I/O check that follows every file operation.
// Each operation resolves its names to open folders first and then acts on
// those descriptors only (openat, unlinkat, renameat with O_NOFOLLOW or
// RENAME_NOREPLACE), so an entry swapped for a link after the check is never
// followed out of the drive and nothing that appeared meanwhile is replaced.
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <utility>
#include <vector>

#include "platform/ascii.h"
#include "platform/crt.h"
#include "platform/dos.h"
#include "platform/dos_internal.h"
#include "platform/dos_names.h"
#include "platform/dos_rules.h"
#include "platform/internal.h"
#include "platform/machine.h"

namespace pc {

namespace dosimpl {

bool InjectedFault(Site site) {
  if (g_dos.fail_countdown <= 0 || --g_dos.fail_countdown > 0) return false;
  const DosError error = g_dos.fail_error;
  if (error == DosError::kOk) return false;
  IoCheck(error, site);
  return true;
}

DosError LastHostError(dosrules::HostCall call) {
  return dosrules::DosErrorFromErrno(errno, call);
}

void Track(int fd) {
  g_dos.open_fds.insert(fd);
}
void Untrack(int fd) {
  g_dos.open_fds.erase(fd);
}

}  // namespace dosimpl

// An ordinary file's read-ahead and write-behind. Reads and writes go to
// explicit positions (pread, pwrite), so the descriptor's own offset is unused.
struct FileBuffer {
  int fd = -1;
  dev_t dev = 0;
  ino_t ino = 0;
  off_t pos = 0;  // the DOS file position
  off_t read_at = 0;
  std::vector<char> read;  // the file's bytes from read_at, as read ahead
  off_t write_at = 0;
  std::vector<char> write;  // bytes for the file from write_at, not yet written
  // Where each buffered WriteBlock's bytes end in `write`, and its call site.
  std::vector<std::pair<std::size_t, Site>> writes;
};

namespace dosimpl {

namespace {

constexpr std::size_t kChunk = 64 * 1024;

// Writes `count` bytes at once, at `*at` (or at the descriptor's offset when
// null); the error of a write that ended early.
DosError WriteNow(int fd, const char* bytes, std::size_t count, std::size_t& done,
                  const off_t* at) {
  done = 0;
  while (done < count) {
    const ssize_t n = at != nullptr
                          ? pwrite(fd, bytes + done, count - done, *at + static_cast<off_t>(done))
                          : write(fd, bytes + done, count - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return LastHostError(dosrules::HostCall::kWrite);
    if (n == 0) return DosError::kWriteFault;
    done += static_cast<std::size_t>(n);
  }
  return DosError::kOk;
}

// Writes out the buffered bytes; a failure is reported (when `check`) at the
// site of the first WriteBlock whose bytes did not all reach the file, as
// unbuffered.
void FlushWrites(FileBuffer& b, bool check = true) {
  if (b.write.empty()) return;
  std::size_t done = 0;
  const DosError error = WriteNow(b.fd, b.write.data(), b.write.size(), done, &b.write_at);
  Site site = b.writes.empty() ? Site::current() : b.writes.back().second;
  for (const auto& [end, write_site] : b.writes) {
    if (end > done) {
      site = write_site;
      break;
    }
  }
  b.write.clear();
  b.writes.clear();
  if (check) IoCheck(error, site);
}

// Settles the other open buffers of the same file, before one is read or written.
void SettleSameFile(const FileBuffer& self) {
  for (const auto& b : g_dos.buffers) {
    if (b.get() == &self || b->dev != self.dev || b->ino != self.ino) continue;
    FlushWrites(*b);
    b->read.clear();
  }
}

bool SameInode(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

bool SameInode(int a, int b) {
  struct stat sa {};
  struct stat sb {};
  return fstat(a, &sa) == 0 && fstat(b, &sb) == 0 && SameInode(sa, sb);
}

// Syncs the folder open at `fd`, whose status is `st` (none when fstat
// failed), when it holds new names not yet synced (or any, when `always`),
// and takes it off that list.
void SyncNewNames(int folder_fd, const std::optional<struct stat>& st, bool always) {
  const bool listed = st && g_dos.unsynced_folders.erase({st->st_dev, st->st_ino}) > 0;
  if (always || listed) {
    ++g_dos.folder_syncs;
    fsync(folder_fd);
  }
}

std::optional<struct stat> StatusOf(int fd) {
  struct stat st {};
  if (fstat(fd, &st) != 0) return std::nullopt;
  return st;
}

// After a rename: the folder it named the entry in is synced, and the folder
// it took the entry from when that is another one.
void SyncRenamedFolders(int from_folder, int to_folder) {
  const auto to = StatusOf(to_folder);
  const auto from = StatusOf(from_folder);
  SyncNewNames(to_folder, to, true);
  if (!to || !from || !SameInode(*from, *to)) SyncNewNames(from_folder, from, true);
}

// Whether the erased file is still the entry under its name in the folder.
bool HoldsErasedFile(int folder_fd, const DosState::PendingErase& p) {
  struct stat st {};
  return fstatat(folder_fd, p.name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && st.st_dev == p.dev &&
         st.st_ino == p.ino;
}

// Puts every buffered write on its file and forgets what was read ahead;
// a failed write is reported when `check`.
void SettleWrites(bool check) {
  for (std::size_t i = 0; i < g_dos.buffers.size(); ++i) {
    const auto b = g_dos.buffers[i];  // a failed flush may reset the list
    FlushWrites(*b, check);
    b->read.clear();
  }
}

// Makes the pending erase on the host. An entry that is gone, or is another
// file by now, was not the program's to erase any more.
void MakePendingErase(bool check) {
  if (!g_dos.pending_erase) return;
  DosState::PendingErase p = std::move(*g_dos.pending_erase);
  g_dos.pending_erase.reset();
  if (!HoldsErasedFile(p.dir.get(), p)) return;
  // A complete new file in the folder (a save's replacement) is named on
  // disk before this delete can be.
  SyncNewNames(p.dir.get(), StatusOf(p.dir.get()), false);
  if (unlinkat(p.dir.get(), p.name.c_str(), 0) != 0 && check) {
    IoCheck(LastHostError(dosrules::HostCall::kOther), p.site);
  }
}

void RegisterExitSettling() {
  if (g_dos.exit_cleanup) return;
  g_dos.exit_cleanup = true;
  AddCleanup([] { SettleQuietly(); });
}

}  // namespace

void SettleBuffers() {
  SettleWrites(true);
  MakePendingErase(true);
}

void SettleQuietly() {
  SettleWrites(false);
  MakePendingErase(false);
}

}  // namespace dosimpl

using namespace dosimpl;  // NOLINT(google-build-using-namespace): the layer's own internals
using dosrules::HostCall;

namespace {

// An existing file the user may write: opening and erasing both need one.
DosError ExistingWritableFile(const Resolved& r) {
  if (r.error != DosError::kOk) return r.error;
  if (!r.exists) return DosError::kFileNotFound;
  if (r.is_folder || !MayWrite(r.st, r.ContentDir())) return DosError::kAccessDenied;
  return DosError::kOk;
}

// Pipes and devices cannot be synced (EINVAL); that is no failure.
bool Sync(int fd) {
  return fsync(fd) == 0 || errno == EINVAL;
}

// Buffers an ordinary file's reads and writes; pipes and devices go unbuffered.
void AttachBuffer(FileRec& f) {
  struct stat st {};
  f.buffer.reset();
  if (fstat(f.fd, &st) != 0 || !S_ISREG(st.st_mode)) return;
  f.buffer = std::make_shared<FileBuffer>();
  f.buffer->fd = f.fd;
  f.buffer->dev = st.st_dev;
  f.buffer->ino = st.st_ino;
  g_dos.buffers.push_back(f.buffer);
  RegisterExitSettling();
}

// Makes `f` the byte file open at `fd`, found or made at `host`; it is
// synced at its close once changed.
void TakeOpened(FileRec& f, int fd, fs::path host, bool changed) {
  Track(fd);
  f.fd = fd;
  f.host = std::move(host);
  f.new_in_folder.reset();
  f.changed = changed;
  f.sync_at_close = true;
  AttachBuffer(f);
}

void DetachBuffer(FileRec& f) {
  if (!f.buffer) return;
  std::erase(g_dos.buffers, f.buffer);
  f.buffer.reset();
}

}  // namespace

DosError OpenForReading(std::string_view dos_path, OpenedEntry& out) {
  SettleBuffers();
  const Resolved r = Resolve(dos_path);
  if (r.error != DosError::kOk) return r.error;
  if (!r.exists || r.is_folder) return DosError::kFileNotFound;
  AfterResolve();
  // Non-blocking, so that a pipe planted under the name cannot stall the open.
  UniqueFd fd(openat(r.ContentDir(), r.ContentName().c_str(),
                     O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK));
  struct stat st {};
  if (!fd || fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) return DosError::kFileNotFound;
  fcntl(fd.get(), F_SETFL, fcntl(fd.get(), F_GETFL) & ~O_NONBLOCK);
  out.fd = std::move(fd);
  out.st = st;
  out.host = r.Host();
  out.dos_path = DosPathText(r.drive, r.dos_names);
  return DosError::kOk;
}

// ---- Byte files ------------------------------------------------------------

void OpenFile(FileRec& f, std::string_view name, Site site) {
  if (InjectedFault(site)) return;
  SettleBuffers();
  const Resolved r = Resolve(name);
  DosError error = ExistingWritableFile(r);
  if (error == DosError::kOk) {
    AfterResolve();
    const int fd = openat(r.ContentDir(), r.ContentName().c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) {
      // A link now where the file was is not there for DOS.
      error = errno == ELOOP ? DosError::kFileNotFound : LastHostError(HostCall::kOpen);
    } else {
      TakeOpened(f, fd, r.Host(), /*changed=*/false);
    }
  }
  IoCheck(error, site);
}

void CreateFile(FileRec& f, std::string_view name, Site site) {
  if (InjectedFault(site)) return;
  SettleBuffers();
  Resolved r = Resolve(name);
  DosError error = r.error;
  if (error == DosError::kOk &&
      (r.hidden_link || (r.exists && (r.is_folder || !MayWrite(r.st, r.ContentDir()))))) {
    error = DosError::kAccessDenied;
  }
  if (error == DosError::kOk) {
    AfterResolve();
    // An existing file is truncated only if it is still no link; a new name
    // is created exclusively, so nothing that appeared meanwhile is followed.
    const int fd = r.exists ? openat(r.ContentDir(), r.ContentName().c_str(),
                                     O_RDWR | O_CLOEXEC | O_NOFOLLOW | O_TRUNC)
                            : openat(r.dir.fd.get(), r.name.c_str(),
                                     O_RDWR | O_CLOEXEC | O_NOFOLLOW | O_CREAT | O_EXCL, 0666);
    if (fd < 0) {
      error = errno == ELOOP ? DosError::kAccessDenied : LastHostError(HostCall::kOpen);
    } else {
      // Emptying a file that held bytes is a change to put on disk; a new
      // empty file holds nothing a crash could lose until it is written.
      TakeOpened(f, fd, r.Host(), r.exists && r.st.st_size > 0);
      struct stat folder {};
      if (!r.exists && fstat(r.dir.fd.get(), &folder) == 0) {
        f.new_in_folder.emplace(folder.st_dev,
                                folder.st_ino);  // its new name is made durable at close
      }
    }
  }
  IoCheck(error, site);
}

namespace {

// Reads up to `count` bytes; the error of a failed read, else kOk.
DosError ReadUpTo(int fd, void* buffer, std::size_t count, std::size_t& done) {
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

// The same through the file's buffer: small reads are served from a chunk
// read ahead, large ones go straight to the caller.
DosError ReadBuffered(FileBuffer& b, void* buffer, std::size_t count, std::size_t& done) {
  done = 0;
  SettleSameFile(b);
  FlushWrites(b);
  auto* out = static_cast<char*>(buffer);
  while (done < count) {
    const off_t end = b.read_at + static_cast<off_t>(b.read.size());
    if (b.pos >= b.read_at && b.pos < end) {
      const auto at = static_cast<std::size_t>(b.pos - b.read_at);
      const std::size_t n = std::min(count - done, b.read.size() - at);
      std::copy_n(b.read.data() + at, n, out + done);
      done += n;
      b.pos += static_cast<off_t>(n);
      continue;
    }
    const bool direct = count - done >= kChunk;
    char* into = direct ? out + done : nullptr;
    if (!direct) {
      b.read.resize(kChunk);
      into = b.read.data();
    }
    const ssize_t n = pread(b.fd, into, direct ? count - done : kChunk, b.pos);
    // A direct read leaves the chunk read ahead as it was, at its own offset.
    if (!direct) {
      b.read.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
      b.read_at = b.pos;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return LastHostError(HostCall::kRead);
    if (n == 0) break;
    if (direct) {
      done += static_cast<std::size_t>(n);
      b.pos += n;
    }
  }
  return DosError::kOk;
}

DosError ReadAny(FileRec& f, void* buffer, std::size_t count, std::size_t& done) {
  if (f.fd < 0) return DosError::kFileNotOpen;
  return f.buffer ? ReadBuffered(*f.buffer, buffer, count, done)
                  : ReadUpTo(f.fd, buffer, count, done);
}

// Small writes wait in the buffer until it is full, the position moves
// elsewhere or another operation comes; large ones are written at once.
DosError WriteBuffered(FileBuffer& b, const char* bytes, std::size_t count, Site site,
                       std::size_t& accepted) {
  SettleSameFile(b);
  b.read.clear();
  if (!b.write.empty() && b.pos != b.write_at + static_cast<off_t>(b.write.size())) {
    FlushWrites(b);
  }
  if (count >= kChunk) {
    FlushWrites(b);
    const DosError error = WriteNow(b.fd, bytes, count, accepted, &b.pos);
    b.pos += static_cast<off_t>(accepted);
    return error;
  }
  if (b.write.empty()) b.write_at = b.pos;
  b.write.insert(b.write.end(), bytes, bytes + count);
  b.writes.emplace_back(b.write.size(), site);
  b.pos += static_cast<off_t>(count);
  accepted = count;
  if (b.write.size() >= kChunk) FlushWrites(b);
  return DosError::kOk;
}

}  // namespace

void ReadBlock(FileRec& f, void* buffer, std::size_t count, Site site) {
  if (InjectedFault(site)) return;
  std::size_t done = 0;
  DosError error = ReadAny(f, buffer, count, done);
  if (error == DosError::kOk && done < count) error = DosError::kReadFault;
  IoCheck(error, site);
}

void ReadBlockCount(FileRec& f, void* buffer, std::size_t count, std::size_t& done, Site site) {
  done = 0;
  if (InjectedFault(site)) return;
  IoCheck(ReadAny(f, buffer, count, done), site);
}

void WriteBlock(FileRec& f, const void* buffer, std::size_t count, Site site) {
  if (InjectedFault(site)) return;
  DosError error = f.fd < 0 ? DosError::kFileNotOpen : DosError::kOk;
  const auto* bytes = static_cast<const char*>(buffer);
  std::size_t done = 0;
  if (error == DosError::kOk) {
    error = f.buffer ? WriteBuffered(*f.buffer, bytes, count, site, done)
                     : WriteNow(f.fd, bytes, count, done, nullptr);
  }
  if (done > 0) f.changed = true;
  IoCheck(error, site);
}

void SeekFile(FileRec& f, std::int32_t offset, Site site) {
  if (InjectedFault(site)) return;
  SettleBuffers();
  DosError error = f.fd < 0 ? DosError::kFileNotOpen : DosError::kOk;
  // DOS takes the offset as an unsigned 32-bit position.
  const auto position = static_cast<off_t>(static_cast<std::uint32_t>(offset));
  if (error == DosError::kOk && f.buffer) {
    f.buffer->pos = position;
  } else if (error == DosError::kOk && lseek(f.fd, position, SEEK_SET) < 0) {
    error = LastHostError(HostCall::kOther);
  }
  IoCheck(error, site);
}

void CloseFile(FileRec& f, Site site) {
  if (InjectedFault(site)) return;
  SettleBuffers();
  if (f.fd < 0) {
    IoCheck(DosError::kFileNotOpen, site);
    return;
  }
  DetachBuffer(f);
  DosError error = DosError::kOk;
  // Only a changed data file needs to reach the disk; one that was only read
  // is closed at once. Text files (a launch script, a wrapper batch file) are
  // read by the next program from the page cache and are made again by the
  // installer or the next start, so they are left to the system's write-back.
  const bool synced = f.changed && f.sync_at_close;
  if (synced) {
    ++g_dos.file_syncs;
    if (!Sync(f.fd)) error = LastHostError(HostCall::kWrite);
  }
  f.changed = false;
  if (close(f.fd) != 0 && error == DosError::kOk && errno != EINTR) {
    error = LastHostError(HostCall::kWrite);
  }
  Untrack(f.fd);
  f.fd = -1;
  // A new file's name is made durable before anything can depend on it:
  // before an erase in its folder reaches the host, or by the next rename.
  if (f.new_in_folder && synced && error == DosError::kOk) {
    g_dos.unsynced_folders.insert(*f.new_in_folder);
  }
  f.new_in_folder.reset();
  IoCheck(error, site);
}

void EraseFile(std::string_view name, Site site) {
  if (InjectedFault(site)) return;
  SettleBuffers();
  Resolved r = Resolve(name);
  DosError error = ExistingWritableFile(r);
  if (error == DosError::kOk) {
    AfterResolve();
    // Made on the host before the next operation, or replaced by it when it
    // renames another file onto this name; to DOS the file is gone now.
    struct stat st {};
    if (fstatat(r.dir.fd.get(), r.name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
      error = LastHostError(HostCall::kOther);
    } else {
      g_dos.pending_erase =
          DosState::PendingErase{std::move(r.dir.fd), r.name, st.st_dev, st.st_ino, site};
      RegisterExitSettling();
    }
  }
  IoCheck(error, site);
}

namespace {

// Whether another entry than `host_name` (a name without '~') would show
// under its DOS name once it is gone: a letter-case variant of it.
bool OtherVariantExists(int folder_fd, const std::string& host_name) {
  const std::string upper = UpperAscii(host_name);
  struct stat folder {};
  if (fstat(folder_fd, &folder) != 0) return true;
  CaseVariants variants(upper);
  if (ProbesCheaper(variants.letters(), EstimatedEntries(folder))) {
    // A large folder: probe the variants rather than list it. Where a kept
    // answer has `host_name` first in byte order, only the variants after it
    // can exist, and none where it is the only one.
    const auto known = KnownProbe(folder, upper);
    if (known && known->first != host_name) return true;
    if (known && known->only) return false;
    std::string candidate;
    while (variants.Next(candidate)) {
      if (candidate != host_name && (!known || candidate > host_name) &&
          VariantExists(folder_fd, candidate)) {
        return true;
      }
    }
    return false;
  }
  const auto view = ViewOf(folder_fd);
  if (!view) return true;
  for (const std::string& h : view->host()) {
    if (h != host_name && EqualIgnoringAsciiCase(h, host_name)) return true;
  }
  return false;
}

// A rename onto the name the pending erase frees, that may replace the
// erased file in one step: after the erase the name would be free, and the
// rename would give the new file exactly the erased file's host name. A name
// with '~' could be taken after the erase by another entry's short name, so
// it takes the two steps.
bool ReplacesPendingErase(const Resolved& a, const Resolved& b) {
  const auto& p = g_dos.pending_erase;
  if (!p || a.error != DosError::kOk || b.error != DosError::kOk || !a.exists || a.is_folder ||
      !b.exists || b.hidden_link || a.drive != b.drive || a.Host() == b.Host() ||
      b.name != p->name || b.given != b.name || !dosnames::IsValid83(b.name) ||
      b.name.find('~') != std::string::npos || !SameInode(b.dir.fd.get(), p->dir.get())) {
    return false;
  }
  return HoldsErasedFile(b.dir.fd.get(), *p) && !OtherVariantExists(b.dir.fd.get(), b.name);
}

}  // namespace

void RenameFile(std::string_view from, std::string_view to, Site site) {
  if (InjectedFault(site)) return;
  SettleWrites(true);
  Resolved a = Resolve(from);
  Resolved b = Resolve(to);
  if (ReplacesPendingErase(a, b)) {
    // Erase and rename in one step: the folder always holds the old file or
    // the new one under the name.
    // When the rename fails, the erase stays pending and the I/O check makes
    // it: erased, then not renamed, as the two steps would have left it.
    AfterResolve();
    DosError error = DosError::kOk;
    if (renameat(a.dir.fd.get(), a.name.c_str(), b.dir.fd.get(), b.name.c_str()) != 0) {
      error = LastHostError(HostCall::kOther);
    } else {
      g_dos.pending_erase.reset();
      SyncRenamedFolders(a.dir.fd.get(), b.dir.fd.get());
    }
    IoCheck(error, site);
    return;
  }
  if (g_dos.pending_erase) {  // the erase first, then the names as they are after it
    MakePendingErase(true);
    a = Resolve(from);
    b = Resolve(to);
  }
  DosError error = a.error != DosError::kOk ? a.error : b.error;
  if (error == DosError::kOk && !a.exists) error = DosError::kFileNotFound;
  if (error == DosError::kOk && a.drive != b.drive) error = DosError::kNotSameDevice;
  // DOS never replaces an entry; a new spelling of the same entry is allowed.
  const bool same_entry = b.exists && a.Host() == b.Host();
  if (error == DosError::kOk && (b.hidden_link || (b.exists && !same_entry))) {
    error = DosError::kAccessDenied;
  }
  if (error == DosError::kOk) {
    AfterResolve();
    const std::string& target = same_entry ? b.given : b.name;
    int result = 0;
    if (same_entry) {
      result = renameat(a.dir.fd.get(), a.name.c_str(), b.dir.fd.get(), target.c_str());
    } else {
      // Never replace an entry that appeared since the folder was read.
      result = renameat2(a.dir.fd.get(), a.name.c_str(), b.dir.fd.get(), target.c_str(),
                         RENAME_NOREPLACE);
      if (result != 0 && errno == EINVAL) {  // a file system without that flag
        struct stat existing {};
        if (fstatat(b.dir.fd.get(), target.c_str(), &existing, AT_SYMLINK_NOFOLLOW) == 0) {
          errno = EEXIST;
        } else {
          result = renameat(a.dir.fd.get(), a.name.c_str(), b.dir.fd.get(), target.c_str());
        }
      }
    }
    if (result != 0) {
      error = errno == EEXIST ? DosError::kAccessDenied : LastHostError(HostCall::kOther);
    } else {
      SyncRenamedFolders(a.dir.fd.get(), b.dir.fd.get());
    }
  }
  IoCheck(error, site);
}

// ---- Text files ------------------------------------------------------------

void CreateText(TextFileRec& f, std::string_view name, Site site) {
  CreateFile(f.file, name, site);
  f.file.sync_at_close = false;
}

void WriteText(TextFileRec& f, std::string_view text, Site site) {
  WriteBlock(f.file, text.data(), text.size(), site);
}

void WriteTextLine(TextFileRec& f, std::string_view text, Site site) {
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

void IoCheck(DosError error, Site site) {
  if (error == DosError::kOk) return;
  SettleBuffers();  // what was written before the failure is on the file, as unbuffered
  TheConsoleIo().WriteBytes(RuntimeErrorLine(error, site) + "\r\n");
  ExitProgram(static_cast<int>(error));
}

void FailFileOperation(int n, DosError error) {
  g_dos.fail_countdown = n > 0 ? n : 0;
  g_dos.fail_error = error;
}

namespace internal {

void ResetDos() {
  SettleQuietly();  // as the host would have them
  for (const int fd : g_dos.open_fds) close(fd);
  g_dos = DosState{};
  ++g_generation;
  ResetFolderCache();
}

void SetResolvedHook(std::function<void()> hook) {
  g_dos.resolved_hook = std::move(hook);
}

std::uint64_t FileSyncs() {
  return g_dos.file_syncs;
}

std::uint64_t FolderSyncs() {
  return g_dos.folder_syncs;
}

}  // namespace internal

}  // namespace pc
