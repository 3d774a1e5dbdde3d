// The pure part of the interpreter: how one command line splits into its
// command and the rest, the forms of `if`, `goto` labels, the %0-%9
// replacement of batch lines and the splitting of a command tail into a host
// program's arguments, and the batch language's forms: `set`, `for` and the
// %NAME% replacement. Nothing here touches the disk.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kvydos {

enum class Verb {
  kEmpty,    // nothing but blanks
  kLabel,    // ":NAME", never run
  kDrive,    // "D:"
  kCd,       // "cd" / "chdir"
  kCall,     // "call NAME ARGS"
  kIf,       // "if [not] exist F CMD", "if [not] errorlevel N CMD", "if [not] A==B CMD"
  kGoto,     // "goto LABEL"
  kEcho,     // "echo", "echo on", "echo off", "echo TEXT", "echo."
  kRem,      // "rem ..."
  kExit,     // "exit"
  kSet,      // "set", "set NAME=value", "set NAME="
  kShift,    // "shift"
  kFor,      // "for %V in (set) do command"
  kPause,    // "pause"
  kCls,      // "cls"
  kType,     // "type FILE"
  kProgram,  // anything else: a program name and its command tail
};

struct ParsedLine {
  bool hidden = false;  // a leading '@': the line is not shown
  Verb verb = Verb::kEmpty;
  std::string word;  // the command word as written (the program name, "D:", the label)
  std::string rest;  // everything after the command word, the DOS command tail
};

// True for the characters that end a word on a DOS command line.
bool IsDelimiter(char c);

ParsedLine ParseLine(std::string_view line);

// The label of a ":LABEL" line or the target of "goto LABEL": the first word,
// a leading colon dropped. Compared case-insensitively.
std::string LabelOf(std::string_view text);
bool SameLabel(std::string_view a, std::string_view b);

// The first word of `text` after leading delimiters, and the text after it.
std::string_view FirstWord(std::string_view text, std::string_view* after = nullptr);
std::string_view TrimBlanks(std::string_view text);

struct IfTest {
  enum class Kind { kBad, kExist, kErrorLevel, kEqual };
  Kind kind = Kind::kBad;
  bool negate = false;
  std::string left;     // the file, the level or the left string
  std::string right;    // the right string of "=="
  std::string command;  // what runs when the test holds
};
IfTest ParseIf(std::string_view rest);

// What "echo" does with its tail.
struct EchoAction {
  enum class Kind { kShowState, kOn, kOff, kText };
  Kind kind = Kind::kShowState;
  std::string text;
};
// A tail that starts with a dot ("echo.") is text, even when empty.
EchoAction ParseEcho(std::string_view rest);

// %0-%9 replaced by the batch file's arguments (empty when missing), %% by
// one %; any other % stays as it is.
std::string ExpandBatchArgs(std::string_view line, const std::vector<std::string>& args);

// A batch line with %0-%9 replaced by the arguments, %% by one %, and
// %NAME% by the value `lookup` gives for the name in upper case (nothing when
// it gives none). A % that no later % closes is dropped.
using VariableLookup = std::function<std::optional<std::string>(std::string_view upper_name)>;
std::string ExpandBatchLine(std::string_view line, const std::vector<std::string>& args,
                            const VariableLookup& lookup);

// What "set" does with its tail: list the variables, or set the one before
// the first '=' (its name upper-cased, its value as typed; blanks on either
// side of '=' belong to the name or the value). An empty value removes it.
struct SetAction {
  enum class Kind { kList, kAssign, kBad };
  Kind kind = Kind::kBad;
  std::string name;
  std::string value;
};
SetAction ParseSet(std::string_view rest);

// "for %V in (items) do command": the variable's character, the items split
// at delimiters, and the command in which each %V is replaced.
struct ForLoop {
  bool ok = false;
  char variable = 0;
  std::vector<std::string> items;
  std::string command;
};
ForLoop ParseFor(std::string_view rest);
// `command` with each "%V" replaced by `item`.
std::string SubstituteForVariable(std::string_view command, char variable, std::string_view item);

// A command tail split at blanks and tabs into arguments; empty ones dropped.
std::vector<std::string> SplitTail(std::string_view tail);

}  // namespace kvydos
