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

#include "platform/crt.h"
#include "platform/dos.h"
#include "platform/dos_internal.h"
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

bool SameFolder(int a, int b) {
  struct stat sa {};
  struct stat sb {};
  return fstat(a, &sa) == 0 && fstat(b, &sb) == 0 && sa.st_dev == sb.st_dev &&
         sa.st_ino == sb.st_ino;
}

}  // namespace

DosError OpenForReading(std::string_view dos_path, OpenedEntry& out) {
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
  out.dos_path = {r.drive, ':'};
  for (const std::string& part : r.dos_names) out.dos_path += "\\" + part;
  return DosError::kOk;
}

// ---- Byte files ------------------------------------------------------------

void OpenFile(FileRec& f, std::string_view name, Site site) {
  if (InjectedFault(site)) return;
  const Resolved r = Resolve(name);
  DosError error = ExistingWritableFile(r);
  if (error == DosError::kOk) {
    AfterResolve();
    const int fd = openat(r.ContentDir(), r.ContentName().c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) {
      // A link now where the file was is not there for DOS.
      error = errno == ELOOP ? DosError::kFileNotFound : LastHostError(HostCall::kOpen);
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
      Track(fd);
      f.fd = fd;
      f.host = r.Host();
      f.created_new = !r.exists;
      f.changed = true;
      if (f.created_new) {
        f.folder_fd = r.dir.fd.release();  // its new name is made durable at close
        Track(f.folder_fd);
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

}  // namespace

void ReadBlock(FileRec& f, void* buffer, std::size_t count, Site site) {
  if (InjectedFault(site)) return;
  std::size_t done = 0;
  DosError error = f.fd < 0 ? DosError::kFileNotOpen : ReadUpTo(f.fd, buffer, count, done);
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
    if (n == 0) error = DosError::kWriteFault;
    if (n > 0) done += static_cast<std::size_t>(n);
  }
  if (done > 0) f.changed = true;
  IoCheck(error, site);
}

void SeekFile(FileRec& f, std::int32_t offset, Site site) {
  if (InjectedFault(site)) return;
  DosError error = f.fd < 0 ? DosError::kFileNotOpen : DosError::kOk;
  // DOS takes the offset as an unsigned 32-bit position.
  const auto position = static_cast<off_t>(static_cast<std::uint32_t>(offset));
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
  // read is closed at once.
  if (f.changed && !Sync(f.fd)) error = LastHostError(HostCall::kWrite);
  f.changed = false;
  if (close(f.fd) != 0 && error == DosError::kOk && errno != EINTR) {
    error = LastHostError(HostCall::kWrite);
  }
  Untrack(f.fd);
  f.fd = -1;
  if (f.folder_fd >= 0) {
    // A new file's name is durable before anything can depend on it (a save
    // erases the old data file only after its replacement is complete).
    if (f.created_new && error == DosError::kOk) fsync(f.folder_fd);
    close(f.folder_fd);
    Untrack(f.folder_fd);
    f.folder_fd = -1;
  }
  f.created_new = false;
  IoCheck(error, site);
}

void EraseFile(std::string_view name, Site site) {
  if (InjectedFault(site)) return;
  const Resolved r = Resolve(name);
  DosError error = ExistingWritableFile(r);
  if (error == DosError::kOk) {
    AfterResolve();
    // Not synced: a delete becomes durable with the folder's next sync (the
    // rename that follows it in a save), and until then the old file is
    // still a complete file.
    if (unlinkat(r.dir.fd.get(), r.name.c_str(), 0) != 0) error = LastHostError(HostCall::kOther);
  }
  IoCheck(error, site);
}

void RenameFile(std::string_view from, std::string_view to, Site site) {
  if (InjectedFault(site)) return;
  const Resolved a = Resolve(from);
  const Resolved b = Resolve(to);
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
      fsync(b.dir.fd.get());
      if (!SameFolder(a.dir.fd.get(), b.dir.fd.get())) fsync(a.dir.fd.get());
    }
  }
  IoCheck(error, site);
}

// ---- Text files ------------------------------------------------------------

void CreateText(TextFileRec& f, std::string_view name, Site site) {
  CreateFile(f.file, name, site);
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
  TheConsoleIo().WriteBytes(RuntimeErrorLine(error, site) + "\r\n");
  ExitProgram(static_cast<int>(error));
}

void FailFileOperation(int n, DosError error) {
  g_dos.fail_countdown = n > 0 ? n : 0;
  g_dos.fail_error = error;
}

namespace internal {

void ResetDos() {
  for (const int fd : g_dos.open_fds) close(fd);
  g_dos = DosState{};
  ++g_generation;
  ResetFolderCache();
}

void SetResolvedHook(std::function<void()> hook) {
  g_dos.resolved_hook = std::move(hook);
}

}  // namespace internal

}  // namespace pc
