// The pure part of running a DOS program in the PC emulator: which host
// folder each drive letter mounts, which folder is made current and by what
// name the program is started, and the text of the emulator's configuration
// and of the batch file that runs the program and writes its exit code where
// kvydos reads it. No file is touched here; dosbox.cpp does that.
#pragma once

#include <array>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kvydos {

// The host folder of each drive letter A-Z, or nothing for an unmapped one.
using DriveRoots = std::array<std::optional<std::filesystem::path>, 26>;

struct DosboxMount {
  char letter = 0;
  std::filesystem::path host;  // the folder the letter shows
};

struct DosboxPlan {
  std::vector<DosboxMount> mounts;  // letter order; not the private drive
  char private_drive = 0;           // holds the run's batch file and the exit code
  char drive = 0;                   // made current
  std::string folder;               // made current on it: "\" or "\GAMES\DOOM"
  std::string program;              // the program as the emulator names it: "T.COM", "D:\T\T.EXE"
  std::string link_name;            // when not empty, the program is reached through a link of
                                    // this name on the private drive ("KVYPROG.EXE")
};

// The emulator names a host file or folder as itself (upper-cased) when it is
// a valid 8.3 name; others get "~N" names numbered in its own way.
bool KeepsItsName(std::string_view host_name);

// How a DOS program in host folder `folder` on `drive` ('A'-'Z'), whose host
// file is `program`, runs in the emulator:
//  - Every mapped drive but Z (the emulator's own) is mounted at its letter.
//  - The current drive is mounted on its root when every folder from there
//    down to `folder` keeps its name; otherwise on the deepest folder on the
//    way whose own name does not, so the part below is named exactly and the
//    program starts in `folder`. A folder outside its drive's root (or an
//    unmapped drive) mounts `folder` itself.
//  - The program is named relative to `folder`, or by a drive path, when each
//    name on the way keeps its name; otherwise through a link on the private
//    drive.
//  - The private drive is the highest free letter below Z.
// Nothing when no letter is free for the private drive or `drive` is no letter.
std::optional<DosboxPlan> PlanDosboxRun(const DriveRoots& roots, char drive,
                                        const std::filesystem::path& folder,
                                        const std::filesystem::path& program);

struct DosboxSettings {
  bool fullscreen = false;
  bool sound = false;  // false: sound is emulated but reaches no host device
};

// The batch file on the private drive that the configuration calls.
inline constexpr std::string_view kRunBatchName = "KVYRUN.BAT";
// The file on the private drive the batch file writes the exit code into.
inline constexpr std::string_view kStatusName = "STATUS";

// The emulator's configuration for one run: the display and sound settings
// and an [autoexec] that mounts each drive through `mount_dir`/<letter> (a
// folder of links the caller makes, so no host name reaches the text), the
// private drive from `private_dir`, makes the drive and folder current ('%'
// doubled: the emulator reads the section as a batch file), calls the run's
// batch file and leaves. Both folders must be plain paths (letters, digits,
// "/._-"); the text stays well under the emulator's limits whatever the
// drives are.
std::string DosboxConfig(const DosboxPlan& plan, std::string_view mount_dir,
                         std::string_view private_dir, const DosboxSettings& settings);

// The run's batch file: the batch variables set, the program started with
// its command tail (a blank put before a tail that has none; '%' doubled so
// that the emulator passes it on; line ends made blanks, so the tail stays
// one command), then a ladder of error-level tests writing the code (0-255)
// into the status file, or "missing" when the emulator does not find the
// program. Lines end in CR LF.
std::string RunBatch(const DosboxPlan& plan, std::string_view tail,
                     const std::vector<std::string>& dos_set);

// What the status file says: the exit code, or nothing when it holds none
// ("missing" or anything else).
std::optional<int> ParseStatus(std::string_view text);
inline constexpr std::string_view kProgramMissing = "missing";

}  // namespace kvydos
