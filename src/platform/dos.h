// DOS services over the host's folders: drives mapped to host folders, DOS
// paths and 8.3 names, directory searches, byte and text files, the program's
// path and first argument. Every file operation is followed by the I/O check:
// a failure writes "Runtime error NNN at SSSS:OOOO." and ends the program with
// the error number. The place names the call site of the operation.
#pragma once

#include <sys/stat.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <source_location>
#include <string>
#include <string_view>
#include <utility>

#include "platform/counted_string.h"
#include "platform/unique_fd.h"

namespace pc {

// DOS error numbers as the I/O check reports them.
enum class DosError : std::uint16_t {
  kOk = 0,
  kFileNotFound = 2,
  kPathNotFound = 3,
  kTooManyOpenFiles = 4,
  kAccessDenied = 5,
  kInvalidHandle = 6,
  kNotSameDevice = 17,  // a rename to another drive
  kNoMoreFiles = 18,
  kReadFault = 100,   // a read that ended early
  kWriteFault = 101,  // a write that ended early (also a full disk)
  kFileNotOpen = 103,
  // Device faults: 150 + the critical-error code. Host errors map as: device
  // gone or not answering (ENXIO, ENODEV, ENOMEDIUM, ENOTCONN, ESTALE,
  // ETIMEDOUT) 152; EIO while reading 161, while writing or syncing 160,
  // elsewhere 162; any host error without a DOS meaning 162.
  kDriveNotReady = 152,   // 150 + critical-error code 2
  kDiskWriteFault = 160,  // 150 + critical-error code 10
  kDiskReadFault = 161,   // 150 + critical-error code 11
  kGeneralFailure = 162,  // 150 + critical-error code 12
};

// Attribute bits of a directory entry.
namespace attr {
inline constexpr std::uint8_t kReadOnly = 1;
inline constexpr std::uint8_t kHidden = 2;
inline constexpr std::uint8_t kSystem = 4;
inline constexpr std::uint8_t kVolume = 8;
inline constexpr std::uint8_t kDirectory = 16;
inline constexpr std::uint8_t kArchive = 32;
inline constexpr std::uint8_t kAnyFile = 63;
}  // namespace attr

// ---- Drives and current folders -------------------------------------------

// Drive letters map to host folders, from KVY_DRIVES ("C=/;D=/home/me") or by
// default C: = / and D: = the home folder. An unmapped letter is a drive with
// nothing on it. No DOS path reaches above its drive's host folder, and a
// symbolic link whose target lies outside its drive's folder is not followed:
// to DOS it is not there (searches skip it, opening it finds no file).
// The root is given with its symbolic links resolved.
std::optional<std::filesystem::path> DriveRoot(char letter);

// The current drive ('A'-'Z') and that drive's current folder in DOS form,
// "C:\KVY" or "C:" for a root. Taken at start from KVY_CWD (written by the
// command interpreter for its children) when it names the host's current
// folder, else from the host's current folder and the drive map.
char CurrentDrive();
std::string CurrentDir(char drive);
bool SetCurrentDrive(char letter);          // false: no such drive
DosError ChangeDir(std::string_view path);  // cd: that path's drive's folder
// The per-drive folders as KVY_CWD carries them to a child:
// "C=\KVY;D=\;*=C" (each mapped drive, then the current one after "*=").
// The host's current folder always is the current drive's current folder,
// so a child process started from here inherits it.
std::string CurrentDirsForChild();

// A DOS path (relative or absolute, any letter case, '\' separators, "." and
// "..") as the host path it names. The folders on the way must exist; the
// last name is matched case-insensitively or by its short name when such an
// entry exists, else kept as given (so a new file keeps the program's
// spelling, cut to 8 + 3 characters as DOS cuts names). Both '\' and '/'
// separate names. Empty when the drive is unmapped, a folder is missing, or a
// name cannot be a DOS name.
std::optional<std::filesystem::path> HostPath(std::string_view dos_path);
// The DOS form of a host path ("C:\KVY\KVY20", "C:\" for a drive's root),
// with short names where host names are not valid 8.3; empty when no drive
// covers it or a folder on the way is missing. When several drives cover it,
// the one with the longest root wins (ties: the lowest letter).
std::optional<std::string> DosPathOf(const std::filesystem::path& host_path);

// An ordinary file that a DOS path names, opened through the drive's resolver.
struct OpenedEntry {
  UniqueFd fd;                 // O_RDONLY | O_CLOEXEC, a regular file
  std::string dos_path;        // its full DOS path with DOS names: "C:\KVY\KVY.BAT"
  std::filesystem::path host;  // its host path, for argv[0] and messages only: never reopened
  struct stat st {};           // fstat of fd
};
// Opens the ordinary file a DOS path names for reading, resolved name by name
// from the drive's folder so that nothing outside the drive is ever opened (a
// link leading out, also one planted between the check and the open, is not
// there). kOk; kFileNotFound for a missing entry, a folder or a link leading
// out; kPathNotFound for an unmapped drive, a missing folder or a bad name.
DosError OpenForReading(std::string_view dos_path, OpenedEntry& out);

// ---- Command line ----------------------------------------------------------

void SetCommandLine(int argc, char** argv);
// The running program's full DOS path: drive, folders and file name, from the
// host path of its executable. When no drive covers that path it writes
// "The program's folder is on no drive: <host path>" and a line end, and ends
// the program with exit code 1.
std::string ProgramPath();
// For tests: the host path ProgramPath takes instead of the executable's.
void SetProgramHostPath(const std::filesystem::path& host_path);
// 0: ProgramPath(). n >= 1: word n of the command tail (the arguments joined
// by blanks; words are separated by blanks, tabs and other control
// characters); empty when there is none.
std::string ParamStr(int index);

// ---- Directory search ------------------------------------------------------

struct SearchState;  // the platform's own
struct SearchRec {
  std::uint8_t attr = 0;
  CountedString<12> name;
  std::uint32_t size = 0;
  std::shared_ptr<SearchState> state;
};

// Only the first 79 characters of the pattern count; '?' and '*' match on
// the name and extension fields ("*.*" everything, "*" names without an
// extension). Ordinary files are always found; hidden, system and directory
// entries only when the mask asks for them. "." and ".." come first in a
// sub-folder, then the entries in byte order of their host names. Gives kOk
// when the record holds a match; kPathNotFound for an unmapped drive or a
// missing folder, kFileNotFound when nothing matches, kNoMoreFiles at the end.
// Every search reads the folder once; attributes are read as the entries are
// handed out.
DosError FindFirst(std::string_view pattern, std::uint8_t mask, SearchRec& rec);
DosError FindNext(SearchRec& rec);

// ---- Byte files ------------------------------------------------------------

struct FileBuffer;  // the platform's own: reads ahead, writes behind
struct FileRec {
  int fd = -1;
  std::filesystem::path host;
  bool changed = false;       // written, or emptied of bytes it held: synced at close
  bool sync_at_close = true;  // false for text files: written for the next program, not kept
  // Made by CreateFile: the folder (device, inode) it was made in, whose new
  // name is synced before an erase beside it.
  std::optional<std::pair<dev_t, ino_t>> new_in_folder;
  std::shared_ptr<FileBuffer> buffer;  // an ordinary file's; none for pipes and devices
};

using Site = std::source_location;

// Each operation below ends with the I/O check at `site`. Reads and writes
// of an ordinary file may be buffered, but every other operation (of any
// file, or a search) first puts the buffered writes on the file, and a
// buffered write that fails is reported at the site of its WriteBlock, so
// the disk, the errors and the report are those of unbuffered calls. The user may not
// write a file that has no write bit for him (for the superuser: no write bit
// at all) or lies on a read-only file system; such a file shows attribute 1.

// An existing file for reading and writing: 2 when missing, 3 when its folder
// is, 5 for a folder or a file the user may not write.
void OpenFile(FileRec& f, std::string_view name, Site site = Site::current());
// A new empty file with the name as given, or an existing one (found in any
// letter case) truncated: 5 for a folder or a file the user may not write.
void CreateFile(FileRec& f, std::string_view name, Site site = Site::current());
// A read that ends early is error 100.
void ReadBlock(FileRec& f, void* buffer, std::size_t count, Site site = Site::current());
// A read that may end early; `done` gets the count.
void ReadBlockCount(FileRec& f, void* buffer, std::size_t count, std::size_t& done,
                    Site site = Site::current());
// A write that ends early is error 101.
void WriteBlock(FileRec& f, const void* buffer, std::size_t count, Site site = Site::current());
// The offset counts as an unsigned 32-bit position, as DOS takes it.
void SeekFile(FileRec& f, std::int32_t offset, Site site = Site::current());
// A closed file's bytes are on disk; the name of a file CreateFile made is,
// at the latest, before an erase in its folder and with the next rename
// there. A new file closed without a byte written is not synced.
void CloseFile(FileRec& f, Site site = Site::current());
// A rename is on disk once it returns (its folders are synced). An erase is
// made on the host before the next operation; when that operation renames
// another file onto the erased name, the two are one replacing rename, so
// the folder always holds the old file or the new one. Erasing a file the
// user may not write is 5; renaming never replaces an entry DOS sees (5)
// nor moves to another drive (17).
void EraseFile(std::string_view name, Site site = Site::current());
void RenameFile(std::string_view from, std::string_view to, Site site = Site::current());

// ---- Text files (lines end in CR LF, no end-of-file mark) -----------------

struct TextFileRec {
  FileRec file;
};
void CreateText(TextFileRec& f, std::string_view name, Site site = Site::current());
void WriteText(TextFileRec& f, std::string_view text, Site site = Site::current());
void WriteTextLine(TextFileRec& f, std::string_view text, Site site = Site::current());
void CloseText(TextFileRec& f, Site site = Site::current());

// ---- The I/O check ----------------------------------------------------------

// Nothing when `error` is kOk; else the report line and CR LF through the
// console (standard output) and ExitProgram(error).
void IoCheck(DosError error, Site site);
// "Runtime error 002 at 1A2B:00C4." without the line end: the segment is a
// hash of the call site's source file name, the offset its line.
std::string RuntimeErrorLine(DosError error, Site site);

// For tests: make the nth file operation from now fail with `error` (n = 1 is
// the next one); 0 turns it off. The failing operation touches nothing on the
// disk, as if the power went before it. Each call above from OpenFile to
// CloseText is one operation; searches are none.
void FailFileOperation(int n, DosError error);

}  // namespace pc
