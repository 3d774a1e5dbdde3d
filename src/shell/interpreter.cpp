#include "shell/interpreter.h"

#include <cstdlib>
#include <exception>
#include <system_error>

#include "shell/batch_file.h"
#include "shell/host.h"

namespace kvydos {
namespace {

constexpr std::string_view kBadCommand = "Bad command or file name";
// DOS's own words for an unknown drive letter.
constexpr std::string_view kInvalidDrive = "Invalid drive specification";
constexpr std::string_view kInvalidDirectory = "Invalid directory";
constexpr std::string_view kLabelNotFound = "Label not found";
constexpr std::string_view kBatchMissing = "Batch file missing";
constexpr std::string_view kSyntaxError = "Syntax error";

// Batch files nested deeper than this (a batch file that calls itself) end
// the whole batch run, as running out of memory does under DOS.
constexpr std::size_t kMaxBatchNesting = 200;
constexpr std::string_view kNoMemory = "Insufficient memory";

// Nested "if" commands deeper than this are refused rather than recursed into.
constexpr int kMaxIfDepth = 256;

bool IsLetter(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

char UpperLetter(char c) {
  return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

std::string Rooted(std::string dir) {
  if (dir.size() == 2) dir += '\\';
  return dir;
}

// The file name part of a DOS name has an extension.
bool HasExtension(std::string_view name) {
  std::size_t slash = name.find_last_of("\\:");
  std::string_view last = slash == std::string_view::npos ? name : name.substr(slash + 1);
  return last.find('.') != std::string_view::npos;
}

std::string UpperExtension(const std::filesystem::path& host) {
  return Upper(host.extension().string());
}

}  // namespace

Interpreter::Interpreter(Drives& drives, ProgramRunner& runner, std::ostream& out)
    : drives_(drives), runner_(runner), out_(out) {}

std::string Interpreter::Prompt() {
  return Rooted(drives_.CurrentDir(drives_.CurrentDrive())) + ">";
}

void Interpreter::Say(std::string_view text) {
  out_ << text << '\n';
}

void Interpreter::RunLine(std::string_view line) {
  ClearInterrupt();
  top_not_found_ = false;
  line_frame_ = kNoFrame;
  try {
    Dispatch(ParseLine(line), 0);
  } catch (const std::exception&) {
    Say(kBadCommand);
  }
  RunFrames();
}

bool Interpreter::RunBatchFile(const std::filesystem::path& host, std::string name,
                               std::vector<std::string> args) {
  ClearInterrupt();
  std::error_code ec;
  if (!std::filesystem::is_regular_file(host, ec)) {
    Say(kBadCommand);
    top_not_found_ = true;
    return false;
  }
  std::filesystem::path absolute = std::filesystem::absolute(host, ec);
  Frame frame{ec ? host : absolute, 0, {}};
  frame.args.push_back(std::move(name));
  for (std::string& a : args) frame.args.push_back(std::move(a));
  frames_.push_back(std::move(frame));
  RunFrames();
  return true;
}

void Interpreter::RunPrompt(LineInput& input) {
  for (;;) {
    if (echo_) out_ << '\n' << Prompt();
    out_.flush();
    std::optional<std::string> line = input.ReadLine();
    if (!line) break;
    if (InterruptPending()) out_ << "^C\n";
    RunLine(*line);
    if (exit_) return;
  }
  out_ << '\n';
}

void Interpreter::RunFrames() {
  while (!frames_.empty() && !exit_) {
    if (InterruptPending()) {
      ClearInterrupt();
      out_ << "^C\n";
      frames_.clear();
      interrupted_ = true;
      break;
    }
    line_frame_ = frames_.size() - 1;
    Frame& frame = frames_.back();
    BatchLine line = ReadBatchLine(frame.file, frame.offset);
    if (line.status == BatchLine::Status::kMissing) {
      Say(kBatchMissing);
      frames_.pop_back();
      continue;
    }
    if (line.status == BatchLine::Status::kEnd) {
      frames_.pop_back();
      continue;
    }
    frame.offset = line.next;
    std::string text = ExpandBatchArgs(line.text, frame.args);
    try {
      ParsedLine parsed = ParseLine(text);
      if (echo_ && !parsed.hidden && parsed.verb != Verb::kLabel && parsed.verb != Verb::kEmpty) {
        std::string_view shown = text;
        while (!shown.empty() && IsDelimiter(shown.front())) shown.remove_prefix(1);
        out_ << '\n' << Prompt() << shown << '\n';
      }
      Dispatch(parsed, 0);
    } catch (const std::exception&) {
      Say(kBadCommand);
    }
  }
  line_frame_ = kNoFrame;
  out_.flush();
}

void Interpreter::Dispatch(const ParsedLine& line, int depth) {
  switch (line.verb) {
    case Verb::kEmpty:
    case Verb::kLabel:
    case Verb::kRem:
      return;
    case Verb::kDrive:
      if (!drives_.SetCurrentDrive(UpperLetter(line.word[0]))) Say(kInvalidDrive);
      return;
    case Verb::kCd:
      ChangeDirCommand(line.rest);
      return;
    case Verb::kCall: {
      ParsedLine inner = ParseLine(line.rest);
      if (inner.verb == Verb::kProgram) {
        RunProgram(inner.word, inner.rest, true);
      } else {
        Dispatch(inner, depth);
      }
      return;
    }
    case Verb::kIf:
      if (depth >= kMaxIfDepth) {
        Say(kSyntaxError);
        return;
      }
      IfCommand(line.rest, depth);
      return;
    case Verb::kGoto:
      GotoCommand(line.rest);
      return;
    case Verb::kEcho:
      EchoCommand(line.rest);
      return;
    case Verb::kExit:
      exit_ = true;
      frames_.clear();
      return;
    case Verb::kProgram:
      RunProgram(line.word, line.rest, false);
      return;
  }
}

void Interpreter::ChangeDirCommand(std::string_view rest) {
  std::string_view path = FirstWord(rest);
  if (path.empty()) {
    Say(Rooted(drives_.CurrentDir(drives_.CurrentDrive())));
    return;
  }
  bool has_drive = path.size() >= 2 && path[1] == ':';
  if (has_drive && (!IsLetter(path[0]) || !drives_.DriveExists(UpperLetter(path[0])))) {
    Say(kInvalidDrive);
    return;
  }
  if (has_drive && path.size() == 2) {
    // "cd D:" shows that drive's folder and changes nothing.
    Say(Rooted(drives_.CurrentDir(UpperLetter(path[0]))));
    return;
  }
  if (!drives_.ChangeDir(path)) Say(kInvalidDirectory);
}

void Interpreter::IfCommand(std::string_view rest, int depth) {
  IfTest test = ParseIf(rest);
  bool holds = false;
  switch (test.kind) {
    case IfTest::Kind::kBad:
      Say(kSyntaxError);
      return;
    case IfTest::Kind::kExist:
      holds = drives_.FileExists(test.left);
      break;
    case IfTest::Kind::kErrorLevel: {
      int level = 0;
      for (char c : test.left) {
        if (c < '0' || c > '9' || level > 1000) {
          Say(kSyntaxError);
          return;
        }
        level = level * 10 + (c - '0');
      }
      holds = status_ >= level;
      break;
    }
    case IfTest::Kind::kEqual:
      holds = test.left == test.right;
      break;
  }
  if (holds != test.negate) Dispatch(ParseLine(test.command), depth + 1);
}

void Interpreter::GotoCommand(std::string_view rest) {
  if (line_frame_ == kNoFrame || line_frame_ >= frames_.size()) return;  // not in a batch file
  Frame& frame = frames_[line_frame_];
  bool missing = false;
  std::optional<std::uint64_t> offset = FindLabel(frame.file, LabelOf(rest), missing);
  if (offset) {
    frame.offset = *offset;
    return;
  }
  Say(missing ? kBatchMissing : kLabelNotFound);
  frames_.resize(line_frame_);  // ends this batch file
  line_frame_ = kNoFrame;
}

void Interpreter::EchoCommand(std::string_view rest) {
  EchoAction action = ParseEcho(rest);
  switch (action.kind) {
    case EchoAction::Kind::kShowState:
      Say(echo_ ? "ECHO is on" : "ECHO is off");
      return;
    case EchoAction::Kind::kOn:
      echo_ = true;
      return;
    case EchoAction::Kind::kOff:
      echo_ = false;
      return;
    case EchoAction::Kind::kText:
      Say(action.text);
      return;
  }
}

std::optional<Interpreter::Found> Interpreter::Usable(const std::filesystem::path& host) {
  std::error_code ec;
  if (!std::filesystem::is_regular_file(host, ec)) return std::nullopt;
  if (UpperExtension(host) == ".BAT") return Found{Kind::kBatch, host};
  if (IsHostProgram(host)) return Found{Kind::kHost, host};
  return std::nullopt;
}

std::optional<Interpreter::Found> Interpreter::Resolve(std::string_view name) {
  std::vector<std::string> candidates{std::string(name)};
  if (!HasExtension(name)) {
    for (std::string_view ext : {".COM", ".EXE", ".BAT"})
      candidates.push_back(std::string(name) + std::string(ext));
  }
  for (const std::string& candidate : candidates) {
    std::optional<std::filesystem::path> host = drives_.HostPath(candidate);
    if (!host) continue;
    if (std::optional<Found> found = Usable(*host)) return found;
  }
  // A name with a drive or a folder is looked for only there.
  if (name.find_first_of("\\:") != std::string_view::npos) return std::nullopt;

  const char* path_env = std::getenv("PATH");
  std::string_view path = path_env != nullptr ? path_env : "";
  while (!path.empty()) {
    std::size_t colon = path.find(':');
    std::string_view entry = path.substr(0, colon);
    path = colon == std::string_view::npos ? std::string_view() : path.substr(colon + 1);
    if (entry.empty()) continue;
    std::filesystem::path folder(entry);
    // The spelling as given first; then any spelling, in the order of the
    // candidates.
    for (const std::string& candidate : candidates) {
      if (std::optional<Found> found = Usable(folder / candidate)) return found;
    }
    const std::map<std::string, std::string>& names = Listing(folder);
    for (const std::string& candidate : candidates) {
      auto it = names.find(Upper(candidate));
      if (it == names.end()) continue;
      if (std::optional<Found> found = Usable(folder / it->second)) return found;
    }
  }
  return std::nullopt;
}

const std::map<std::string, std::string>& Interpreter::Listing(
    const std::filesystem::path& folder) {
  std::error_code ec;
  std::filesystem::file_time_type changed = std::filesystem::last_write_time(folder, ec);
  FolderListing& listing = listings_[folder];
  if (!ec && listing.changed == changed && !listing.names.empty()) return listing.names;
  listing.changed = changed;
  listing.names.clear();
  for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end;
       it.increment(ec)) {
    std::string name = it->path().filename().string();
    listing.names.emplace(Upper(name), name);
  }
  return listing.names;
}

void Interpreter::RunProgram(std::string_view name, std::string_view tail, bool call) {
  std::optional<Found> found = Resolve(name);
  if (!found) {
    Say(kBadCommand);
    if (line_frame_ == kNoFrame) top_not_found_ = true;
    return;
  }
  if (found->kind == Kind::kBatch) {
    Frame frame{found->host, 0, {std::string(name)}};
    for (std::string& a : SplitTail(tail)) frame.args.push_back(std::move(a));
    bool in_batch = line_frame_ != kNoFrame && line_frame_ < frames_.size();
    if (call || !in_batch) {
      if (frames_.size() >= kMaxBatchNesting) {
        Say(kNoMemory);
        frames_.clear();
        line_frame_ = kNoFrame;
        return;
      }
      frames_.push_back(std::move(frame));
    } else {
      // Without call the new batch file takes the running one's place.
      frames_.resize(line_frame_ + 1);
      frames_[line_frame_] = std::move(frame);
    }
    return;
  }
  ProgramCall program;
  program.program = found->host;
  program.args = SplitTail(tail);
  if (std::optional<std::filesystem::path> folder =
          drives_.HostPath(Rooted(drives_.CurrentDir(drives_.CurrentDrive())))) {
    program.folder = *folder;
  }
  program.child_dirs = drives_.DirsForChild();
  out_.flush();
  std::optional<int> result = runner_.Run(program);
  if (!result) {
    Say(kBadCommand);
    if (line_frame_ == kNoFrame) top_not_found_ = true;
    return;
  }
  status_ = *result;
}

}  // namespace kvydos
