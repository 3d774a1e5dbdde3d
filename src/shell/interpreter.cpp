/*
 * Runs DOS command lines: each is parsed, then followed through its `call` and `if` words until a
 * built-in command or a program is left to carry out. A batch file is not run where it is named.
 * It is put on a stack of frames, and a loop reads the top frame's next line, expands it and sends
 * it down the same path, so the stack decides what runs next. Commands such as `goto`, `shift` and
 * `exit` steer that loop by changing the frames or the flags it tests. The frame index and `call`
 * count of the running line must be set before a line is dispatched.
 */
#include "shell/interpreter.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <system_error>

#include "platform/ascii.h"
#include "shell/batch_file.h"
#include "shell/child_process.h"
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
constexpr std::string_view kForNested = "FOR cannot be nested";
constexpr std::string_view kPressAnyKey = "Press any key to continue . . .";
constexpr std::string_view kParameterMissing = "Required parameter missing";
constexpr std::string_view kFileNotFound = "File not found - ";

// Batch files nested deeper than this (a batch file that calls itself), or
// `call` words on one line beyond it, end the whole batch run, as running out
// of memory does under DOS.
constexpr std::size_t kMaxBatchNesting = 200;
constexpr std::string_view kNoMemory = "Insufficient memory";

// Nested "if" commands deeper than this are refused.
constexpr int kMaxIfDepth = 256;

// Clears a terminal and puts the cursor at its top left.
constexpr std::string_view kClearScreen = "\x1b[H\x1b[2J";

// A bare drive has two characters, so "C:" becomes "C:\" while "C:\KVY" stays as it is.
std::string Rooted(std::string dir) {
  if (dir.size() == 2) dir += '\\';
  return dir;
}

// The last name of a DOS or host path.
std::string_view LastName(std::string_view path) {
  std::size_t slash = path.find_last_of("\\:/");
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

// Only the last name counts: "A.B\C" has no extension. A dot anywhere in that name is enough, so
// "." and ".." pass as having one.
bool HasExtension(std::string_view name) {
  return LastName(name).find('.') != std::string_view::npos;
}

bool HasWildcard(std::string_view text) {
  return text.find_first_of("*?") != std::string_view::npos;
}

// The drive and folders of a pattern ("C:\X\" of "C:\X\*.TXT"), which `for`
// puts in front of each name the search gives.
std::string_view FolderPart(std::string_view pattern) {
  // The colon is kept as well: "C:*.TXT" gives "C:", and a pattern without drive or folder gives
  // an empty view.
  std::size_t slash = pattern.find_last_of("\\:");
  return slash == std::string_view::npos ? std::string_view() : pattern.substr(0, slash + 1);
}

// Whether the first word of `text` is "call"; `after` gets the text after it.
bool StartsWithCall(std::string_view text, std::string_view& after) {
  std::string_view rest;
  std::string_view word = FirstWord(text, &rest);
  if (!pc::EqualIgnoringAsciiCase(word, "CALL")) return false;
  after = rest;
  return true;
}

}  // namespace

Interpreter::Interpreter(Drives& drives, ProgramRunner& runner, std::ostream& out)
    : Interpreter(drives, runner, out, RealHost()) {}

Interpreter::Interpreter(Drives& drives, ProgramRunner& runner, std::ostream& out, HostSystem& host)
    : drives_(drives), runner_(runner), out_(out), host_(host) {
  // Each entry is split at its first "=", so "A=B=C" becomes A with the value "B=C". Entries with
  // no "=" or with nothing before it are left out. The false marks them as not made by `set`,
  // which keeps them out of a program's `dos_set` list.
  for (const std::string& entry : host_.Environment()) {
    std::size_t equal = entry.find('=');
    if (equal == std::string::npos || equal == 0) continue;
    environment_.push_back({entry.substr(0, equal), entry.substr(equal + 1), false});
  }
}

std::string Interpreter::CurrentFolder() {
  return Rooted(drives_.CurrentDir(drives_.CurrentDrive()));
}

std::string Interpreter::Prompt() {
  return CurrentFolder() + ">";
}

void Interpreter::Say(std::string_view text) {
  out_ << text << '\n';
}

// The text is shown after a blank line and the prompt, without its leading delimiters, so an
// indented batch line lines up with the ">".
void Interpreter::ShowLine(std::string_view text) {
  while (!text.empty() && IsDelimiter(text.front())) text.remove_prefix(1);
  out_ << '\n' << Prompt() << text << '\n';
}

std::vector<std::string> Interpreter::Environment() const {
  std::vector<std::string> out;
  out.reserve(environment_.size());
  for (const EnvEntry& e : environment_) out.push_back(e.name + "=" + e.value);
  return out;
}

std::optional<std::string> Interpreter::Variable(std::string_view name) const {
  for (const EnvEntry& e : environment_) {
    if (e.name == name) return e.value;
  }
  return std::nullopt;
}

// The old entry is erased first in every case, so a name occurs once at most among those set here,
// and an empty value removes the variable.
void Interpreter::SetVariable(std::string name, std::string value, bool by_batch) {
  std::erase_if(environment_, [&](const EnvEntry& e) { return e.name == name; });
  // As in DOS, a variable set again moves to the end of the list.
  if (!value.empty()) environment_.push_back({std::move(name), std::move(value), by_batch});
}

void Interpreter::RunLine(std::string_view line) {
  // A break that came before the line (also one as kvydos starts, before its
  // first batch line) ends it at its first check; only the prompt forgets a
  // break once it has shown it.
  top_not_found_ = false;
  // No batch line is running yet, so `goto` and `shift` do nothing here and a batch file named by
  // the line is pushed as a new frame. Dispatch only pushes it; RunFrames then runs it to its end.
  line_frame_ = kNoFrame;
  line_calls_ = 0;
  Dispatch(ParseLine(line), 0);
  RunFrames();
}

void Interpreter::RunLastLine(std::string_view line) {
  // StartProgram reads this flag while the line runs, so it has to be set before RunLine and taken
  // back after it.
  last_line_ = true;
  RunLine(line);
  last_line_ = false;
}

bool Interpreter::RunBatchFile(const std::filesystem::path& host, std::string name,
                               std::vector<std::string> args) {
  std::error_code ec;
  // The frame keeps only the path and opens it again for every line, so a relative path would
  // depend on the working directory at each of those moments.
  std::filesystem::path absolute = std::filesystem::absolute(host, ec);
  if (ec) absolute = host;
  // This open only tests that the file is there; its descriptor is not kept for the run.
  if (!host_.OpenHostFile(absolute)) {
    Say(kBadCommand);
    top_not_found_ = true;
    return false;
  }
  Frame frame{absolute.string(), true, 0, {}};
  // The name goes in first because the list is indexed from %0; the arguments then become %1, %2
  // and so on.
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
    // Clearing comes before the read, so a flag found after ReadLine belongs to this prompt. It is
    // shown as ^C and cleared again, or the first batch line started next would be stopped by it.
    ClearInterrupt();  // a break of the line before has been answered
    std::optional<std::string> line = input.ReadLine();
    if (!line) break;
    if (InterruptPending()) {
      out_ << "^C\n";
      ClearInterrupt();
    }
    RunLine(*line);
    if (exit_) return;
  }
  // Reached at the end of input only; `exit` returns above without this closing newline.
  out_ << '\n';
}

std::optional<pc::OpenedEntry> Interpreter::OpenFrame(const Frame& frame) {
  return frame.on_host ? host_.OpenHostFile(frame.file) : drives_.OpenFile(frame.file);
}

// The loop works on the top frame until the stack is down to `floor`. RunLine and RunBatchFile use
// 0 to empty it; `for` passes its own stack height, so that just the batch files its command
// called are run.
void Interpreter::RunFrames(std::size_t floor) {
  while (frames_.size() > floor && !exit_) {
    if (InterruptPending()) {
      ClearInterrupt();
      out_ << "^C\n";
      // A break ends the whole run: frames below `floor` go too, which a `for` loop waiting on
      // this call notices by the smaller stack.
      frames_.clear();
      interrupted_ = true;
      break;
    }
    line_frame_ = frames_.size() - 1;
    // This reference holds only until Dispatch, which may push, replace or drop frames; nothing
    // uses it after that call.
    Frame& frame = frames_.back();
    BatchLine line;
    if (std::optional<pc::OpenedEntry> file = OpenFrame(frame)) {
      line = ReadBatchLine(file->fd.get(), frame.offset);
    } else {
      // A file that can no longer be opened is handled like one the reader reports as missing: the
      // message is shown, this frame ends and the batch file that called it goes on.
      line.status = BatchLine::Status::kMissing;
    }
    if (line.status == BatchLine::Status::kMissing) {
      Say(kBatchMissing);
      frames_.pop_back();
      continue;
    }
    if (line.status == BatchLine::Status::kEnd) {
      frames_.pop_back();
      continue;
    }
    // Stored before the line runs, since `goto` overwrites it with the label's offset. Set after
    // Dispatch, it would undo the jump, and the frame might be gone by then.
    frame.offset = line.next;
    // Expansion comes before parsing, so an argument or variable can supply the command word
    // itself, and the echoed line shows the values put in.
    std::string text = ExpandBatchLine(line.text, frame.args,
                                       [this](std::string_view name) { return Variable(name); });
    ParsedLine parsed = ParseLine(text);
    if (echo_ && !parsed.hidden && parsed.verb != Verb::kLabel && parsed.verb != Verb::kEmpty) {
      ShowLine(text);
    }
    line_calls_ = 0;
    Dispatch(std::move(parsed), 0);
  }
  // Nothing is running once the loop ends. A caller in the middle of a batch line, as `for` is,
  // has to put its own frame index back.
  line_frame_ = kNoFrame;
  out_.flush();
}

// Dropping every frame ends the loops in RunFrames, and with no running frame InBatch is false for
// whatever is left of the line.
void Interpreter::OutOfMemory() {
  Say(kNoMemory);
  frames_.clear();
  line_frame_ = kNoFrame;
}

// A failure inside a batch file shows the same message but leaves the flag alone, as the flag
// speaks only for the command given at the top.
void Interpreter::NotFound() {
  Say(kBadCommand);
  if (!InBatch()) top_not_found_ = true;
}

bool Interpreter::Dispatch(ParsedLine line, int depth) {
  bool call = false;
  for (;;) {
    if (line.verb == Verb::kCall) {
      // "call call ... X": the words are counted, not nested.
      std::string_view text = line.rest;
      // Counting starts at 1 for the `call` that ParseLine already took off. For "call call X" the
      // rest is "call X", which makes 2.
      std::size_t calls = 1;
      for (std::string_view after; StartsWithCall(text, after); text = after) ++calls;
      line_calls_ += calls;
      // The total includes `call` words met earlier on the line, also those before an `if`. With
      // one batch file running, 199 words reach 200 and pass; one more ends the run.
      if (frames_.size() + line_calls_ > kMaxBatchNesting) {
        OutOfMemory();
        return false;
      }
      // The flag outlives the words that set it: in "call if exist A B", B still runs as a called
      // batch file.
      call = true;
      ParsedLine inner = ParseLine(text);
      line = std::move(inner);
      continue;
    }
    if (line.verb == Verb::kIf) {
      // Depth counts the `if` commands already passed, plus one for an enclosing `for`.
      if (depth >= kMaxIfDepth) {
        Say(kSyntaxError);
        return false;
      }
      IfTest test = ParseIf(line.rest);
      std::optional<bool> holds = IfHolds(test);
      if (!holds) {
        Say(kSyntaxError);
        return false;
      }
      // For "if not exist A" with A absent, the test is false and `negate` is true; they differ,
      // so the command runs. When they are equal the rest of the line is skipped.
      if (*holds == test.negate) return false;
      line = ParseLine(test.command);
      ++depth;
      continue;
    }
    if (line.verb == Verb::kProgram) {
      return RunProgram(line.word, line.rest, call);
    }
    Builtin(line, depth);
    return false;
  }
}

void Interpreter::Builtin(const ParsedLine& line, int depth) {
  switch (line.verb) {
    case Verb::kEmpty:
    case Verb::kLabel:
    case Verb::kRem:
    // Dispatch deals with `call`, `if` and programs before it gets here, so these cases have
    // nothing left to do.
    case Verb::kCall:
    case Verb::kIf:
    case Verb::kProgram:
      return;
    case Verb::kDrive:
      if (!drives_.SetCurrentDrive(pc::UpperAscii(line.word[0]))) Say(kInvalidDrive);
      return;
    case Verb::kCd:
      ChangeDirCommand(line.rest);
      return;
    case Verb::kGoto:
      GotoCommand(line.rest);
      return;
    case Verb::kEcho:
      EchoCommand(line.rest);
      return;
    case Verb::kExit:
      // The flag stops RunFrames, a running `for` and the prompt, each of which tests it. Clearing
      // the frames means no calling batch file is resumed.
      exit_ = true;
      frames_.clear();
      return;
    case Verb::kSet:
      SetCommand(line.rest);
      return;
    case Verb::kShift:
      ShiftCommand();
      return;
    case Verb::kFor:
      ForCommand(line.rest, depth);
      return;
    case Verb::kPause:
      PauseCommand();
      return;
    case Verb::kCls:
      ClsCommand();
      return;
    case Verb::kType:
      TypeCommand(line.rest);
      return;
  }
}

void Interpreter::ChangeDirCommand(std::string_view rest) {
  std::string_view path = FirstWord(rest);
  if (path.empty()) {
    Say(CurrentFolder());
    return;
  }
  bool has_drive = path.size() >= 2 && path[1] == ':';
  // The letter test comes first, so DriveExists is asked about letters only. An unknown drive gets
  // its own message here and never reaches ChangeDir.
  if (has_drive && (!pc::IsAsciiLetter(path[0]) || !drives_.DriveExists(pc::UpperAscii(path[0])))) {
    Say(kInvalidDrive);
    return;
  }
  if (has_drive && path.size() == 2) {
    // "cd D:" shows that drive's folder and changes nothing.
    Say(Rooted(drives_.CurrentDir(pc::UpperAscii(path[0]))));
    return;
  }
  if (!drives_.ChangeDir(path)) Say(kInvalidDirectory);
}

std::optional<bool> Interpreter::IfHolds(const IfTest& test) {
  switch (test.kind) {
    case IfTest::Kind::kBad:
      return std::nullopt;
    case IfTest::Kind::kExist:
      return drives_.FileExists(test.left);
    case IfTest::Kind::kErrorLevel: {
      int level = 0;
      for (char c : test.left) {
        // The size is tested before each further digit, which keeps the sum far below overflow:
        // 9999 is accepted, but a fifth digit after it makes the test a syntax error, as does any
        // character that is not a digit.
        if (c < '0' || c > '9' || level > 1000) return std::nullopt;
        level = level * 10 + (c - '0');
      }
      // The test means "at least": with a status of 3, levels 0 to 3 hold and 4 does not.
      return status_ >= level;
    }
    case IfTest::Kind::kEqual:
      return test.left == test.right;
  }
  return std::nullopt;
}

void Interpreter::GotoCommand(std::string_view rest) {
  if (!InBatch()) return;
  Frame& frame = frames_[line_frame_];
  // Labels are searched for in a newly opened file, as RunFrames has its own descriptor and passes
  // none on.
  std::optional<pc::OpenedEntry> file = OpenFrame(frame);
  std::optional<std::uint64_t> offset;
  if (file) offset = FindLabel(file->fd.get(), LabelOf(rest));
  if (offset) {
    // Replaces the offset of the next line that RunFrames stored before dispatching, so the loop
    // reads on from the label.
    frame.offset = *offset;
    return;
  }
  Say(file ? kLabelNotFound : kBatchMissing);
  // Cutting the stack at this index removes the running frame, and its caller goes on with its
  // next line. A `for` on this line sees the stack below its floor and stops.
  frames_.resize(line_frame_);  // ends this batch file
  line_frame_ = kNoFrame;
}

void Interpreter::EchoCommand(std::string_view rest) {
  // Echo is one state for the whole interpreter: a batch file that turns it off leaves it off for
  // its caller and for the prompt.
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

void Interpreter::SetCommand(std::string_view rest) {
  SetAction action = ParseSet(rest);
  switch (action.kind) {
    case SetAction::Kind::kList:
      for (const EnvEntry& e : environment_) out_ << e.name << '=' << e.value << '\n';
      return;
    case SetAction::Kind::kBad:
      Say(kSyntaxError);
      return;
    case SetAction::Kind::kAssign:
      // The mark is true for every `set`, typed at the prompt or read from a batch file;
      // StartProgram uses it to choose what goes into `dos_set`.
      SetVariable(std::move(action.name), std::move(action.value), true);
      return;
  }
}

void Interpreter::ShiftCommand() {
  if (!InBatch()) return;
  std::vector<std::string>& args = frames_[line_frame_].args;
  // %0 is dropped as well: after one shift the old %1 is %0 and the old %2 is %1. An empty list is
  // left as it is.
  if (!args.empty()) args.erase(args.begin());
}

void Interpreter::ForCommand(std::string_view rest, int depth) {
  if (in_for_) {
    Say(kForNested);
    return;
  }
  ForLoop loop = ParseFor(rest);
  if (!loop.ok) {
    Say(kSyntaxError);
    return;
  }
  // Patterns are searched before the first command runs, so files which the commands create or
  // delete do not change the list. A pattern without a match adds nothing, while a plain word is
  // kept whether or not such a file exists.
  std::vector<std::string> items;
  for (const std::string& item : loop.items) {
    if (!HasWildcard(item)) {
      items.push_back(item);
      continue;
    }
    std::string_view folder = FolderPart(item);
    for (const std::string& name : drives_.FindFiles(item))
      items.push_back(std::string(folder) + name);
  }

  // The running line's state is saved because the commands below change it. A stack above `floor`
  // means a batch file was called, one below it that the running batch file has ended.
  const std::size_t floor = frames_.size();
  const std::size_t frame = line_frame_;
  const std::size_t calls = line_calls_;
  const bool was_interrupted = interrupted_;
  in_for_ = true;
  for (const std::string& item : items) {
    // The break flag is only looked at, not cleared, so that RunFrames or the prompt can still
    // answer it.
    if (exit_ || InterruptPending()) break;
    // Each item starts from the count before the loop. Otherwise 300 items with one `call` each
    // would pass the nesting limit although no two of them are nested.
    line_calls_ = calls;
    std::string command = SubstituteForVariable(loop.command, loop.variable, item);
    ParsedLine parsed = ParseLine(command);
    if (echo_ && !parsed.hidden && parsed.verb != Verb::kEmpty) ShowLine(command);
    bool replaced = Dispatch(std::move(parsed), depth + 1);
    // A batch file started without `call` takes the place of the loop; one
    // that was called runs to its end before the next item.
    if (frames_.size() < floor || replaced) break;
    if (frames_.size() > floor) {
      // The called batch file may have `for` loops of its own, so the nesting mark is lifted while
      // it runs.
      in_for_ = false;
      RunFrames(floor);
      in_for_ = true;
      // RunFrames leaves no running frame; without this, `shift` or `goto` for the next item would
      // act as if typed at the prompt.
      line_frame_ = frame;
      if (frames_.size() < floor || interrupted_ != was_interrupted) break;
    }
  }
  in_for_ = false;
  line_calls_ = calls;
}

void Interpreter::PauseCommand() {
  out_ << kPressAnyKey;
  // The message has no newline, so it is flushed before the wait or it might not be seen until
  // after the key.
  out_.flush();
  host_.WaitForKey();
  out_ << '\n';
}

void Interpreter::ClsCommand() {
  // Output to a file or pipe gets nothing, which keeps the escape codes out of it.
  if (!host_.OutputIsTerminal()) return;
  out_ << kClearScreen;
  out_.flush();
}

void Interpreter::TypeCommand(std::string_view rest) {
  std::string_view name = FirstWord(rest);
  if (name.empty()) {
    Say(kParameterMissing);
    return;
  }
  std::optional<pc::OpenedEntry> file = drives_.OpenFile(name);
  if (!file) {
    out_ << kFileNotFound << name << '\n';
    return;
  }
  char buffer[4096];
  for (off_t at = 0;;) {
    // Reading at an explicit offset needs no file position. A read cut short by a signal is tried
    // again; any other error ends the output just as the end of the file does.
    ssize_t n = ::pread(file->fd.get(), buffer, sizeof buffer, at);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    std::string_view bytes(buffer, static_cast<std::size_t>(n));
    // Text stops before the first end mark. When a block has none, `end` is npos and substr takes
    // the whole block.
    std::size_t end = bytes.find(kEndOfFile);
    out_ << bytes.substr(0, end);
    if (end != std::string_view::npos) break;
    at += n;
  }
  out_.flush();
}

std::optional<Interpreter::Found> Interpreter::Classified(std::optional<pc::OpenedEntry> entry,
                                                          std::string_view name, bool on_host) {
  if (!entry) return std::nullopt;
  // On a drive the extension comes from the opened entry's DOS path, not from the name as typed;
  // on the host it comes from the spelling that was probed.
  std::string_view named = on_host ? name : std::string_view(entry->dos_path);
  FileKind kind = ClassifyProgramFile(entry->fd.get(), UpperExtension(named));
  if (kind == FileKind::kNotProgram) return std::nullopt;
  // The descriptor that was classified moves into the result, so a program is started from the
  // very file that was examined.
  return Found{kind, std::move(*entry), on_host};
}

std::optional<Interpreter::Found> Interpreter::Resolve(std::string_view name) {
  if (name.empty()) return std::nullopt;
  // The name as typed comes first: FOO is tried as FOO, FOO.COM, FOO.EXE and FOO.BAT. A file that
  // is no program does not end the search.
  std::vector<std::string> candidates{std::string(name)};
  if (!HasExtension(name)) {
    for (std::string_view ext : {".COM", ".EXE", ".BAT"})
      candidates.push_back(std::string(name) + std::string(ext));
  }
  for (const std::string& candidate : candidates) {
    if (std::optional<Found> found = Classified(drives_.OpenFile(candidate), candidate, false)) {
      return found;
    }
  }
  // A name with a drive or a folder is looked for only there; so is a name
  // that would lead out of a folder of PATH.
  if (name.find_first_of("\\:/") != std::string_view::npos || name == "." || name == "..") {
    return std::nullopt;
  }

  // The spellings probed in each folder of PATH, in this order: the name as
  // typed, in upper and in lower case; without an extension, then NAME.BAT
  // and name.bat. .COM and .EXE are not looked for there: a DOS program runs
  // in the emulator from a drive, and the host's folders are on none.
  std::vector<std::string> spellings;
  // Drops repeats so that no file is probed twice: "make" gives make, MAKE, MAKE.BAT and make.bat.
  auto add = [&](std::string spelling) {
    if (std::find(spellings.begin(), spellings.end(), spelling) == spellings.end()) {
      spellings.push_back(std::move(spelling));
    }
  };
  add(std::string(name));
  add(pc::UpperAscii(name));
  add(pc::LowerAscii(name));
  if (!HasExtension(name)) {
    add(pc::UpperAscii(name) + ".BAT");
    add(pc::LowerAscii(name) + ".bat");
  }
  // This is the interpreter's own PATH, so a `set PATH=` changes the search at once. Folders are
  // the outer loop: any spelling in an earlier folder wins over the exact name in a later one.
  std::string path = Variable("PATH").value_or("");
  for (std::string_view entry : PathFolders(path)) {
    std::filesystem::path folder(entry);
    for (const std::string& spelling : spellings) {
      if (std::optional<Found> found =
              Classified(host_.OpenHostFile(folder / spelling), spelling, true)) {
        return found;
      }
    }
  }
  return std::nullopt;
}

bool Interpreter::RunProgram(std::string_view name, std::string_view tail, bool call) {
  std::optional<Found> found = Resolve(name);
  if (!found) {
    NotFound();
    return false;
  }
  switch (found->kind) {
    case FileKind::kBatch: {
      Frame frame;
      frame.on_host = found->on_host;
      frame.file = frame.on_host ? found->entry.host.string() : found->entry.dos_path;
      frame.args.emplace_back(name);
      for (std::string& a : SplitTail(tail)) frame.args.push_back(std::move(a));
      // With `call`, the frame goes on top and the caller resumes after it. Outside a batch file
      // there is nothing to replace, so it is pushed too, but the result is true without `call`,
      // which makes a `for` at the prompt stop.
      if (call || !InBatch()) {
        if (frames_.size() >= kMaxBatchNesting) {
          OutOfMemory();
          return false;
        }
        frames_.push_back(std::move(frame));
        return !call;
      }
      // Without call the new batch file takes the running one's place.
      frames_.resize(line_frame_ + 1);
      // The new frame brings offset 0 and its own arguments, and the old file's place is lost, so
      // it is never resumed. The stack does not grow, hence no check of the limit.
      frames_[line_frame_] = std::move(frame);
      return true;
    }
    case FileKind::kWindowsProgram:
      Say(kNotDosModeMessage);
      // The program is not started, but the error level is set so that a following `if errorlevel`
      // can see the refusal.
      status_ = kNotDosModeLevel;
      return false;
    case FileKind::kHostProgram:
    case FileKind::kDosProgram:
      StartProgram(*found, tail);
      return false;
    case FileKind::kNotProgram:
      NotFound();
      return false;
  }
  return false;
}

void Interpreter::StartProgram(Found& found, std::string_view tail) {
  ProgramCall call;
  call.program = found.entry.host;
  // The descriptor is only lent: `found` keeps owning it and has to live until Run returns.
  call.fd = found.entry.fd.get();
  call.kind = found.kind == FileKind::kDosProgram ? ProgramKind::kDos : ProgramKind::kHost;
  if (!found.on_host) call.dos_path = found.entry.dos_path;
  call.tail = std::string(tail);
  call.args = SplitTail(tail);
  call.dos_folder = CurrentFolder();
  if (std::optional<std::filesystem::path> folder = drives_.HostPath(call.dos_folder)) {
    call.folder = *folder;
  }
  call.child_dirs = drives_.DirsForChild();
  call.environment = Environment();
  // The full environment is passed above; this second list holds just the variables made with
  // `set`.
  for (const EnvEntry& e : environment_) {
    if (e.set_by_batch) call.dos_set.push_back(e.name + "=" + e.value);
  }
  // The interpreter may be replaced only when nothing is left to do: no batch file waits and no
  // `for` has items to come.
  call.last = last_line_ && frames_.empty() && !in_for_;
  // Flushed before the program writes, to keep the output in order; text still buffered when a
  // program takes this process's place would be lost.
  out_.flush();
  std::optional<int> result = runner_.Run(call);
  // No result counts as a command not found and leaves the error level as it was.
  if (!result) {
    NotFound();
    return;
  }
  status_ = *result;
}

}  // namespace kvydos
