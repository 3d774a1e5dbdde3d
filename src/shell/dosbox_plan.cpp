// The mounts, names and texts of one emulator run; see dosbox_plan.h.
#include "shell/dosbox_plan.h"

#include <algorithm>

#include "platform/ascii.h"
#include "platform/dos_names.h"

namespace kvydos {
namespace {

namespace fs = std::filesystem;
using pc::UpperAscii;

constexpr char kEmulatorDrive = 'Z';  // the emulator's own drive with its commands
constexpr int kHighestCode = 255;

// The names of a relative path, "." and empty names left out; nothing when it
// climbs out ("..") or is not relative.
std::optional<std::vector<std::string>> NamesBelow(const fs::path& base, const fs::path& path) {
  // Works on the text of the paths alone, without following links. With base /srv/c, the path
  // /srv/c/games/doom gives "games" and "doom"; the base itself gives ".", so an empty list and
  // not nothing.
  const fs::path relative = path.lexically_normal().lexically_relative(base.lexically_normal());
  if (relative.empty()) return std::nullopt;
  std::vector<std::string> names;
  for (const fs::path& part : relative) {
    const std::string name = part.string();
    if (name.empty() || name == ".") continue;
    if (name == "..") return std::nullopt;
    names.push_back(name);
  }
  return names;
}

std::string DosJoin(const std::vector<std::string>& names, std::size_t from) {
  std::string text;
  // Each name gets its backslash in front, so "games" and "doom" from 0 give "\GAMES\DOOM", and a
  // start at the end of the list gives an empty text.
  for (std::size_t i = from; i < names.size(); ++i) text += "\\" + UpperAscii(names[i]);
  return text;
}

bool AllKeepTheirNames(const std::vector<std::string>& names) {
  return std::all_of(names.begin(), names.end(),
                     [](const std::string& n) { return KeepsItsName(n); });
}

// A folder path in one spelling: normal, without a trailing separator.
fs::path Folder(const fs::path& path) {
  fs::path normal = path.lexically_normal();
  // A normal path that ends in a separator has no filename, so "/srv/c/" becomes "/srv/c". The
  // root "/" has no relative part and stays as it is.
  if (!normal.has_filename() && normal.has_relative_path()) normal = normal.parent_path();
  return normal;
}

// A text that the emulator's batch reader takes as one line, literally.
std::string BatchLiteral(std::string_view text) {
  std::string out;
  for (char c : text) {
    if (c == '%') {
      out += "%%";
    } else if (c == '\r' || c == '\n' || c == '\0') {
      out += ' ';
    } else {
      out += c;
    }
  }
  return out;
}

}  // namespace

bool KeepsItsName(std::string_view host_name) {
  return host_name != "." && host_name != ".." && pc::dosnames::IsValid83(host_name);
}

std::optional<DosboxPlan> PlanDosboxRun(const DriveRoots& roots, char drive, const fs::path& folder,
                                        const fs::path& program) {
  if (drive < 'A' || drive > 'Z' || drive == kEmulatorDrive) return std::nullopt;
  DosboxPlan plan;
  plan.drive = drive;

  // The current drive's mount and the folder made current on it.
  fs::path current_host = folder;
  // The fallback: `folder` itself is mounted and its root made current. It stands when the drive
  // is unmapped or the folder lies outside the drive's root.
  plan.folder = "\\";
  const std::optional<fs::path>& root = roots[static_cast<std::size_t>(drive - 'A')];
  if (root) {
    if (std::optional<std::vector<std::string>> names = NamesBelow(*root, folder)) {
      std::size_t keep_from = 0;  // names from here on keep their names
      for (std::size_t i = 0; i < names->size(); ++i) {
        // The last name that does not keep itself wins. With root /srv/c and folder
        // /srv/c/games/mylongfolder/sub, "mylongfolder" at index 1 sets keep_from to 2, so
        // /srv/c/games/mylongfolder is mounted and "\SUB" made current. When the last name is the
        // odd one, the folder stays "\".
        if (!KeepsItsName((*names)[i])) keep_from = i + 1;
      }
      current_host = *root;
      for (std::size_t i = 0; i < keep_from; ++i) current_host /= (*names)[i];
      if (keep_from < names->size()) plan.folder = DosJoin(*names, keep_from);
    }
  }
  for (char letter = 'A'; letter < kEmulatorDrive; ++letter) {
    if (letter == drive) {
      // The current drive is mounted even when it has no root of its own, and from the folder
      // chosen above, which may lie deeper than that root.
      plan.mounts.push_back({letter, current_host});
    } else if (const auto& r = roots[static_cast<std::size_t>(letter - 'A')]) {
      plan.mounts.push_back({letter, *r});
    }
  }
  // Runs from Y downwards and stops at the first letter without a mount: with C and Y taken it
  // picks X. If A to Y are all taken, private_drive stays 0 and there is no plan.
  for (char letter = kEmulatorDrive - 1; letter >= 'A' && plan.private_drive == 0; --letter) {
    if (std::none_of(plan.mounts.begin(), plan.mounts.end(),
                     [letter](const DosboxMount& m) { return m.letter == letter; })) {
      plan.private_drive = letter;
    }
  }
  if (plan.private_drive == 0) return std::nullopt;

  // The program's name: beside the current folder, then on a drive (the
  // current one first), then through a link.
  const fs::path file = program.lexically_normal();
  const std::string file_name = file.filename().string();
  if (file.parent_path() == Folder(folder) && KeepsItsName(file_name)) {
    plan.program = UpperAscii(file_name);
  }
  // Holds pointers into plan.mounts, so no mount may be added while the list is in use. With D
  // current among C, D and E, the order is D, C, E.
  std::vector<const DosboxMount*> order;
  for (const DosboxMount& m : plan.mounts) {
    if (m.letter == drive)
      order.insert(order.begin(), &m);
    else
      order.push_back(&m);
  }
  for (const DosboxMount* m : order) {
    if (!plan.program.empty()) break;
    // Measured from the folder that is really mounted, not from the drive's root, so the path
    // given is one the emulator can see.
    std::optional<std::vector<std::string>> names = NamesBelow(m->host, file);
    if (names && !names->empty() && AllKeepTheirNames(*names)) {
      plan.program = std::string(1, m->letter) + ":" + DosJoin(*names, 0);
    }
  }
  if (plan.program.empty()) {
    const std::string ext = UpperAscii(file.extension().string());
    // Only .COM is carried over, in upper case; a program with another extension, or with none,
    // gets a link named KVYPROG.EXE.
    plan.link_name = "KVYPROG" + (ext == ".COM" ? ext : std::string(".EXE"));
    plan.program = std::string(1, plan.private_drive) + ":\\" + plan.link_name;
  }
  return plan;
}

std::string DosboxConfig(const DosboxPlan& plan, std::string_view mount_dir,
                         std::string_view private_dir, const DosboxSettings& settings) {
  std::string text =
      "# One run of a DOS program for kvydos; removed when the run ends.\n"
      "[sdl]\n";
  text += settings.fullscreen ? "fullscreen=true\nfullresolution=desktop\n" : "fullscreen=false\n";
  text += "autolock=false\n\n[mixer]\n";
  text += settings.sound ? "nosound=false\n" : "nosound=true\n\n[midi]\nmididevice=none\n";
  text += "\n[autoexec]\n@echo off\n";
  for (const DosboxMount& m : plan.mounts) {
    text += "mount " + std::string(1, m.letter) + " \"" + std::string(mount_dir) + "/" +
            std::string(1, m.letter) + "\" >NUL\n";
  }
  const std::string priv(1, plan.private_drive);
  text += "mount " + priv + " \"" + std::string(private_dir) + "\" >NUL\n";
  text += std::string(1, plan.drive) + ":\n";
  text += "cd " + BatchLiteral(plan.folder) + "\n";
  // "call" brings control back to this section when the batch file ends, so that the "exit" after
  // it closes the emulator.
  text += "call " + priv + ":\\" + std::string(kRunBatchName) + "\n";
  text += "exit\n";
  return text;
}

std::string RunBatch(const DosboxPlan& plan, std::string_view tail,
                     const std::vector<std::string>& dos_set) {
  const std::string status = std::string(1, plan.private_drive) + ":\\" + std::string(kStatusName);
  std::string text = "@echo off\r\n";
  for (const std::string& pair : dos_set) {
    const std::size_t eq = pair.find('=');
    // A pair without '=' or with an empty name is skipped. "NAME=" is kept and passed on with its
    // empty value.
    if (eq == 0 || eq == std::string::npos) continue;
    text += "set " + BatchLiteral(pair) + "\r\n";
  }
  const std::string program = BatchLiteral(plan.program);
  text += "if not exist " + program + " goto missing\r\n";
  text += program;
  // A tail "/s" gets a blank in front so it does not run into the program's name; one that starts
  // with a blank or tab is left as it is.
  if (!tail.empty() && tail.front() != ' ' && tail.front() != '\t') text += ' ';
  text += BatchLiteral(tail) + "\r\n";
  // "if errorlevel N" holds for N and above, so the tests go downwards.
  for (int code = kHighestCode; code >= 1; --code) {
    text += "if errorlevel " + std::to_string(code) + " goto c" + std::to_string(code) + "\r\n";
  }
  text += "echo 0 >" + status + "\r\ngoto end\r\n";
  // Each label writes its number and jumps to the end, so control does not run on into the next
  // label. A program that leaves with 3 fails the tests from 255 to 4, jumps to c3 and leaves "3 "
  // in the status file.
  for (int code = kHighestCode; code >= 1; --code) {
    text += ":c" + std::to_string(code) + "\r\necho " + std::to_string(code) + " >" + status +
            "\r\ngoto end\r\n";
  }
  text += ":missing\r\necho " + std::string(kProgramMissing) + " >" + status + "\r\n:end\r\n";
  return text;
}

std::optional<int> ParseStatus(std::string_view text) {
  while (!text.empty() && (text.back() == ' ' || text.back() == '\r' || text.back() == '\n')) {
    text.remove_suffix(1);
  }
  // The trailing blank and line end that echo writes are gone by now. At most three characters are
  // let through, so the sum cannot overflow: "12" gives 1, then 12, while "300" is refused below
  // as above 255.
  if (text.empty() || text.size() > 3) return std::nullopt;
  int code = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    code = code * 10 + (c - '0');
  }
  if (code > kHighestCode) return std::nullopt;
  return code;
}

}  // namespace kvydos
