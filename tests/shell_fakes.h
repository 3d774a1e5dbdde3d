// Small stand-ins for the interpreter's seams: drives mapped onto folders of
// a temporary tree (DOS names matched case-insensitively, no short names), a
// host that records every host file looked at, and a runner that records
// what it would have started.
#pragma once

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/ascii.h"
#include "platform/dos_names.h"
#include "shell/host.h"
#include "shell/line_parser.h"
#include "shell/seams.h"

namespace kvytest {

// Each drive letter keeps its own folder as a list of host-spelled names below the drive's root,
// and one letter is current. Path arguments go through WalkPath, which turns DOS text into a drive
// and such a list; Host then joins the list to the root. Map must come before a drive is used, and
// mapping a letter again puts it back at its root.
class FakeDrives : public kvydos::Drives {
 public:
  void Map(char letter, const std::filesystem::path& root) {
    roots_[letter] = root;
    folders_[letter] = {};
  }

  char CurrentDrive() override { return current_; }
  // Folder names are put in upper case here, so c/Kvy reads C:\KVY. At the root the result is just
  // C: with no backslash.
  std::string CurrentDir(char drive) override {
    std::string dir = std::string(1, drive) + ":";
    for (const std::string& name : folders_[drive]) {
      dir += '\\';
      dir += pc::UpperAscii(name);
    }
    return dir;
  }
  bool DriveExists(char letter) override { return roots_.count(letter) != 0; }
  bool SetCurrentDrive(char letter) override {
    if (!DriveExists(letter)) return false;
    current_ = letter;
    return true;
  }
  // Sets the folder of the drive named in the path and leaves the current drive alone: D:\GAMES
  // given while C is current changes D's folder and no more. A failed walk changes nothing.
  bool ChangeDir(std::string_view path) override {
    std::optional<Walk> walk = WalkPath(path, true);
    if (!walk) return false;
    folders_[walk->drive] = walk->names;
    return true;
  }
  std::optional<std::filesystem::path> HostPath(std::string_view path) override {
    std::optional<Walk> walk = WalkPath(path, false);
    if (!walk) return std::nullopt;
    return Host(walk->drive, walk->names);
  }
  std::optional<pc::OpenedEntry> OpenFile(std::string_view path) override {
    std::optional<Walk> walk = WalkPath(path, false);
    if (!walk) return std::nullopt;
    std::optional<pc::OpenedEntry> entry = kvydos::OpenRegularFile(Host(walk->drive, walk->names));
    if (!entry) return std::nullopt;
    // The DOS name is rebuilt from the walked names, so it is absolute whatever was typed: kvy.bat
    // opened from C:\KVY becomes C:\KVY\KVY.BAT.
    entry->dos_path = std::string(1, walk->drive) + ":";
    for (const std::string& n : walk->names) entry->dos_path += "\\" + pc::UpperAscii(n);
    return entry;
  }
  bool FileExists(std::string_view name) override {
    if (name.find_first_of("*?") != std::string_view::npos) return !FindFiles(name).empty();
    return OpenFile(name).has_value();
  }
  // Ordinary files in host-name order.
  std::vector<std::string> FindFiles(std::string_view pattern) override {
    std::size_t slash = pattern.find_last_of("\\:");
    std::string_view folder = slash == std::string_view::npos ? "" : pattern.substr(0, slash + 1);
    std::string name = pc::UpperAscii(pattern.substr(folder.size()));
    std::optional<Walk> walk = WalkPath(folder.empty() ? "." : folder, true);
    if (!walk) return {};
    std::vector<std::string> names;
    std::error_code ec;
    for (std::filesystem::directory_iterator it(Host(walk->drive, walk->names), ec), end;
         !ec && it != end; it.increment(ec)) {
      std::string upper = pc::UpperAscii(it->path().filename().string());
      if (it->is_regular_file(ec) && pc::dosnames::WildcardMatch(name, upper))
        names.push_back(upper);
    }
    std::sort(names.begin(), names.end());
    return names;
  }
  std::string DirsForChild() override { return CurrentDir(current_); }

 private:
  struct Walk {
    char drive;
    std::vector<std::string> names;
  };

  // Callers have passed WalkPath's drive check first; operator[] would otherwise add an empty root
  // and make the drive exist.
  std::filesystem::path Host(char drive, const std::vector<std::string>& names) {
    std::filesystem::path p = roots_[drive];
    for (const std::string& n : names) p /= n;
    return p;
  }

  // Gives nothing for an unmapped drive or when a part before the last is not an existing folder;
  // with all_folders the last must be one too. From C:\KVY, ..\work\new.txt drops KVY, matches
  // work to the host's WORK and keeps new.txt as typed if no such file exists.
  std::optional<Walk> WalkPath(std::string_view path, bool all_folders) {
    Walk walk{current_, {}};
    if (path.size() >= 2 && path[1] == ':') {
      walk.drive = pc::UpperAscii(path.substr(0, 1))[0];
      path.remove_prefix(2);
    }
    if (!DriveExists(walk.drive)) return std::nullopt;
    if (!path.empty() && path.front() == '\\') {
      path.remove_prefix(1);
    } else {
      walk.names = folders_[walk.drive];
    }
    std::vector<std::string> parts;
    while (!path.empty()) {
      std::size_t slash = path.find('\\');
      parts.emplace_back(path.substr(0, slash));
      path = slash == std::string_view::npos ? std::string_view() : path.substr(slash + 1);
    }
    for (std::size_t i = 0; i < parts.size(); ++i) {
      const std::string& part = parts[i];
      bool last = i + 1 == parts.size();
      if (part.empty() || part == ".") continue;
      if (part == "..") {
        if (!walk.names.empty()) walk.names.pop_back();
        continue;
      }
      std::filesystem::path folder = Host(walk.drive, walk.names);
      std::optional<std::string> match;
      std::error_code ec;
      for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end;
           it.increment(ec)) {
        if (pc::UpperAscii(it->path().filename().string()) == pc::UpperAscii(part)) {
          match = it->path().filename().string();
        }
      }
      bool is_folder = match && std::filesystem::is_directory(folder / *match, ec);
      if ((!last || all_folders) && !is_folder) return std::nullopt;
      walk.names.push_back(match ? *match : part);
    }
    return walk;
  }

  std::map<char, std::filesystem::path> roots_;
  std::map<char, std::vector<std::string>> folders_;
  char current_ = 'C';
};

// A host with a given environment whose files are those of the real one;
// every host file opened is noted, and keys are counted, not read.
class FakeHost : public kvydos::HostSystem {
 public:
  std::vector<std::string> Environment() override { return environment; }
  // The path is noted before the attempt, so lookups that fail are counted as well.
  std::optional<pc::OpenedEntry> OpenHostFile(const std::filesystem::path& file) override {
    opened.push_back(file);
    return kvydos::OpenRegularFile(file);
  }
  void WaitForKey() override { ++keys_waited; }
  bool OutputIsTerminal() override { return terminal; }

  std::vector<std::string> environment;
  std::vector<std::filesystem::path> opened;
  int keys_waited = 0;
  bool terminal = false;
};

struct RecordedRun {
  std::string program;  // the file name only
  std::vector<std::string> args;
  std::filesystem::path folder;
  kvydos::ProgramKind kind = kvydos::ProgramKind::kHost;
  std::string dos_path;
  std::vector<std::string> environment;
  std::vector<std::string> dos_set;
  bool opened = false;  // the call carried an open file
};

class FakeRunner : public kvydos::ProgramRunner {
 public:
  // The run is recorded before on_run is called, so the callback gets this run's number, counted
  // from 1, and can act as if the program were still running. exit_code is read afterwards, so the
  // callback may change it.
  std::optional<int> Run(const kvydos::ProgramCall& call) override {
    runs.push_back({call.program.filename().string(), call.args, call.folder, call.kind,
                    call.dos_path, call.environment, call.dos_set, call.fd >= 0});
    if (on_run) on_run(runs.size());
    return exit_code;
  }
  std::vector<RecordedRun> runs;
  std::function<void(std::size_t n)> on_run;
  int exit_code = 0;
};

// Binary mode keeps CR LF as given, and an existing file is replaced, which lets a test rewrite a
// batch file while it runs.
inline void WriteFile(const std::filesystem::path& file, std::string_view bytes) {
  std::filesystem::create_directories(file.parent_path());
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// An executable script: what the interpreter takes for a host program.
inline void WriteScript(const std::filesystem::path& file, std::string_view body) {
  WriteFile(file, "#!/bin/sh\n" + std::string(body));
  std::filesystem::permissions(file, std::filesystem::perms::owner_all |
                                         std::filesystem::perms::group_read |
                                         std::filesystem::perms::group_exec);
}

}  // namespace kvytest
