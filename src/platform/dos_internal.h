// Between the DOS layer's own files only (dos_drives, dos_cache, dos_search,
// dos_files): the layer's state, the resolver that turns DOS names into
// descriptors inside a drive, the folder cache under it, and the fault
// injection the file operations share.
#pragma once

#include <sys/stat.h>

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/dos.h"
#include "platform/dos_rules.h"
#include "platform/unique_fd.h"

namespace pc::dosimpl {

namespace fs = std::filesystem;

// ---- State -------------------------------------------------------------------

struct Drive {
  bool mapped = false;
  fs::path root;                 // canonical host folder
  std::vector<std::string> cwd;  // DOS names of the current folder below the root
};

struct DosState {
  bool ready = false;
  std::array<Drive, 26> drives;
  char current = 'C';
  dosrules::UserIdentity user;
  std::vector<std::string> args;  // argv[1..]
  std::optional<fs::path> program_host;
  int fail_countdown = 0;
  DosError fail_error = DosError::kOk;
  std::set<int> open_fds;               // closed by a reset, so a stopped test leaks nothing
  std::function<void()> resolved_hook;  // tests: runs between resolution and use
  std::vector<std::shared_ptr<FileBuffer>> buffers;  // of the open ordinary files
  // An erase not yet made on the host: made before the next operation, unless
  // that operation is a rename onto the erased name, which then replaces the
  // file in one step (so the folder is never without it).
  struct PendingErase {
    UniqueFd dir;
    std::string name;
    dev_t dev = 0;
    ino_t ino = 0;
    Site site = Site::current();
  };
  std::optional<PendingErase> pending_erase;
  // Folders (device, inode) holding a new file whose name is not yet synced:
  // synced before an erase in them reaches the host, and by the next rename
  // into them.
  std::set<std::pair<dev_t, ino_t>> unsynced_folders;
  bool exit_cleanup = false;       // the settling at program end is registered
  std::uint64_t file_syncs = 0;    // files synced at their close (tests read it)
  std::uint64_t folder_syncs = 0;  // folders synced for their new names (tests read it)
};

extern DosState g_dos;
extern unsigned g_generation;  // searches of an earlier reset are over

Drive* DriveOf(char letter);
void EnsureReady();

// ---- Host folders inside a drive --------------------------------------------

// At most this many symbolic links are followed for one name, as the host does.
inline constexpr int kMaxLinkHops = 40;

// A real folder inside a drive, open, with its host names below the root.
struct Spot {
  UniqueFd fd;
  std::vector<std::string> names;
};

// The drive's root folder, opened by its (canonical) host path.
UniqueFd OpenRoot(const fs::path& root);
// A second descriptor of the same folder.
std::optional<Spot> CopySpot(const Spot& spot);

// Resolves entry `name` of folder `at` while it is a symbolic link, each link
// target walked name by name from the link's folder (or the drive's root) and
// never above the root. On success `at` and `name` hold an entry that is no
// link (`name` empty: the folder `at` itself) and `st` its status. False for a
// link that leads out of the drive, dangles or loops.
bool FollowLinks(const fs::path& root, Spot& at, std::string& name, struct stat& st, int& hops);

// Enters entry `name` of `at`, a folder or a link to one inside the drive.
bool EnterFolder(const fs::path& root, Spot& at, const std::string& name, int& hops);

// The status of entry `name` of the folder, a link inside the drive followed;
// empty when DOS may not see it.
std::optional<struct stat> StatInside(const fs::path& root, const Spot& folder,
                                      const std::string& name);

// ---- Resolution ---------------------------------------------------------------

// What a DOS path names on the host, with the folders it was found in open.
struct Resolved {
  DosError error = DosError::kOk;  // kPathNotFound: drive or folder missing, bad name
  char drive = 0;
  fs::path root;
  fs::path folder;                     // host folder holding the last name, as DOS reached it
  std::string name;                    // its host name, or the new name as given; "" for a root
  std::string given;                   // the last name as given, cut to DOS fields
  std::vector<std::string> dos_names;  // DOS names from the root to the entry
  bool exists = false;
  bool hidden_link = false;  // an entry DOS may not see (a link leading out)
  bool is_folder = false;
  struct stat st {};

  Spot dir;                    // the folder holding `name` (for a root: the root)
  std::optional<Spot> target;  // a link inside the drive: the folder of what it names
  std::string target_name;     // and that entry's host name ("" : the folder itself)

  fs::path Host() const { return name.empty() ? folder : folder / name; }
  // Where the entry's content is: the entry itself, or a link's target.
  int ContentDir() const { return target ? target->fd.get() : dir.fd.get(); }
  const std::string& ContentName() const { return target ? target_name : name; }
};

Resolved Resolve(std::string_view dos_path);
// "C:\\NAME\\NAME": a drive letter and the DOS names below its root ("C:" for none).
std::string DosPathText(char drive, const std::vector<std::string>& names);
// The folder a resolved folder entry names, open; empty when it is none.
std::optional<Spot> OpenResolvedFolder(Resolved& r);

// Called by each file operation after it resolved its names and before it
// uses them: a test seam for a swap at exactly that moment.
void AfterResolve();

// ---- Folder cache -------------------------------------------------------------

// A folder's entries in byte order of their host names, beside their DOS
// names. Never changed once built; a changed folder gets a new view.
class FolderView {
 public:
  FolderView(std::vector<std::string> host, std::vector<std::string> dos);
  FolderView(const FolderView&) = delete;  // the index holds views of its names
  FolderView& operator=(const FolderView&) = delete;
  const std::vector<std::string>& host() const { return host_; }
  const std::vector<std::string>& dos() const { return dos_; }
  // The index of the entry with this DOS name, or -1.
  int FindDos(std::string_view dos_name) const;
  // The index of the entry with this host name, or -1.
  int FindHost(std::string_view host_name) const;

 private:
  std::vector<std::string> host_;
  std::vector<std::string> dos_;
  mutable std::unordered_map<std::string_view, int> by_dos_;  // built on first use
};

// The DOS view of the folder open at `fd`: from the cache while the folder is
// unchanged, else read afresh. Null when the folder cannot be read.
std::shared_ptr<const FolderView> ViewOf(int folder_fd);

// The same in two steps, for a search that may need no more than its first
// entry: the host names as read (unsorted), and the view made of them.
struct FolderRead {
  struct stat st {};     // the folder's status before it was read
  bool trusted = false;  // the names hold while the folder shows `st`
  UniqueFd hold;         // the folder, held open while its view is trusted
  std::vector<std::string> host;
};
// The cached view while still valid, else null; `st` gets the folder's status.
std::shared_ptr<const FolderView> CachedViewOf(int folder_fd, struct stat& st);
bool ReadFolder(int folder_fd, const struct stat& st, FolderRead& out);
std::shared_ptr<const FolderView> CompleteView(FolderRead&& read);

enum class Lookup { kFound, kMissing, kUnreadable };
// The host name that entry `dos_name` (a DOS name in upper case) has in the
// folder open at `fd`; the same answer a fresh listing gives.
Lookup LookUp(int folder_fd, const std::string& dos_name, std::string& host_name);

// What is known of the letter-case variants of a DOS name in a folder: the
// host name of the first in byte order ("" for none), and whether it is the
// only one.
struct KnownName {
  std::string first;
  bool only = false;
};
// What probes of `dos_name` found in the folder whose status is `st`, while
// the answer still holds; empty when unknown.
std::optional<KnownName> KnownProbe(const struct stat& st, const std::string& dos_name);
// Whether probing the 2^letters letter-case variants of a name costs less
// than listing a folder of about `entries` entries (a probe costs a few
// times what one entry of a listing costs).
bool ProbesCheaper(std::size_t letters, std::size_t entries);
// About how many entries the folder whose status is `folder` holds.
std::size_t EstimatedEntries(const struct stat& folder);
// Whether an entry of this host name exists in the folder: one probe.
bool VariantExists(int folder_fd, const std::string& host_name);
// Tests: how many probes have been made.
std::uint64_t ProbesMade();

void ResetFolderCache();

// The letter-case variants of a name given in upper case, in byte order of
// the host names they spell: upper case sorts before lower case, so counting
// up with the first letter as the highest bit visits them in that order.
class CaseVariants {
 public:
  explicit CaseVariants(std::string upper);
  // How many letters may change case (2 to that power variants).
  std::size_t letters() const { return letters_.size(); }
  // The next variant, the name as given first; false after the last.
  bool Next(std::string& variant);

 private:
  std::string upper_;
  std::vector<std::size_t> letters_;
  std::uint64_t next_ = 0;
};

// Whether a kernel of this release gives a folder on a file system of this
// statfs type (and, for the ext family, this mount type) a strictly later
// change time for any change made after its times were read by a stat.
bool FineChangeTimes(std::string_view kernel_release, std::uint64_t fs_type,
                     std::string_view mount_type);
// Whether every change to a folder on a file system of this statfs type is
// made through this kernel, so that a watch on the folder reports it.
bool ReportsEveryChange(std::uint64_t fs_type);
// Tests: every folder treated as coarsely stamped (undone by a reset).
void SetCoarseStampsOnly(bool on);

// ---- Files ----------------------------------------------------------------------

DosError LastHostError(dosrules::HostCall call);
// Puts every buffered write on its file and forgets what was read ahead;
// each operation but ReadBlock and WriteBlock starts with it. A write that
// fails ends the program with the I/O check at its WriteBlock's site.
void SettleBuffers();
// The same without the I/O check, for the program's end.
void SettleQuietly();
// True when this operation is the one set to fail; the check then reports it.
bool InjectedFault(Site site);
void Track(int fd);
void Untrack(int fd);
// Whether the file system holding the open file or folder is mounted read-only.
bool OnReadOnlyFileSystem(int fd);
// Whether the user may change the file whose status is `st`, on the file
// system of the folder open at `folder_fd`.
bool MayWrite(const struct stat& st, int folder_fd);

}  // namespace pc::dosimpl
