/*
 * Splits command text into plain result structs and keeps no state between calls. ParseLine picks
 * the verb and leaves the tail in `rest`, still starting with the character that ended the command
 * word; ParseIf, ParseEcho, ParseSet and ParseFor accept a tail of that shape. Two character
 * classes drive the splitting: blanks, and the wider delimiters that add comma, semicolon and
 * equals sign. Helpers pass views into the caller's text, while the result structs own copies. A
 * malformed `if`, `set` or `for` shows as a kind or `ok` flag left at its default.
 */
#include "shell/line_parser.h"

#include <cstddef>

#include "platform/ascii.h"

namespace kvydos {
namespace {

// A NUL counts as a blank, and through IsDelimiter as a delimiter too, so one inside a line
// separates words.
bool IsBlank(char c) {
  return c == ' ' || c == '\t' || c == '\0';
}

std::string_view SkipDelimiters(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size() && IsDelimiter(text[i])) ++i;
  return text.substr(i);
}

std::string_view SkipBlanks(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size() && IsBlank(text[i])) ++i;
  return text.substr(i);
}

// The command word ends at a delimiter or at the switch character.
std::size_t CommandWordEnd(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size() && !IsDelimiter(text[i]) && text[i] != '/') ++i;
  return i;
}

// Names must be in upper case, because ParseLine compares them with the upper-cased command word.
// Two names may share a verb, as CD and CHDIR do.
struct Builtin {
  std::string_view name;
  Verb verb;
};
constexpr Builtin kBuiltins[] = {
    {"CD", Verb::kCd},     {"CHDIR", Verb::kCd},    {"CALL", Verb::kCall}, {"IF", Verb::kIf},
    {"GOTO", Verb::kGoto}, {"ECHO", Verb::kEcho},   {"REM", Verb::kRem},   {"EXIT", Verb::kExit},
    {"SET", Verb::kSet},   {"SHIFT", Verb::kShift}, {"FOR", Verb::kFor},   {"PAUSE", Verb::kPause},
    {"CLS", Verb::kCls},   {"TYPE", Verb::kType},
};

// Whether `text` starts with the keyword `upper` (any case) followed by a
// delimiter, `also` or the end.
bool StartsWithKeyword(std::string_view text, std::string_view upper, char also) {
  if (text.size() < upper.size()) return false;
  for (std::size_t i = 0; i < upper.size(); ++i) {
    if (pc::UpperAscii(text[i]) != upper[i]) return false;
  }
  // The size test comes first so that the index behind the keyword is in range. With "IN" and '(',
  // both "in (a)" and "in(a)" match, but "into" does not.
  return text.size() == upper.size() || IsDelimiter(text[upper.size()]) ||
         text[upper.size()] == also;
}

}  // namespace

bool IsDelimiter(char c) {
  return IsBlank(c) || c == ',' || c == ';' || c == '=';
}

std::string_view TrimBlanks(std::string_view text) {
  text = SkipBlanks(text);
  while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
  return text;
}

// Returns views into the caller's text, which must outlive them. `text` is a copy of the view, so
// the same variable may be both input and `*after`, as ParseIf does. When only delimiters are
// left, the word and `*after` are both empty.
std::string_view FirstWord(std::string_view text, std::string_view* after) {
  text = SkipDelimiters(text);
  std::size_t end = 0;
  while (end < text.size() && !IsDelimiter(text[end])) ++end;
  if (after != nullptr) *after = text.substr(end);
  return text.substr(0, end);
}

// Decides in order: empty line, label, drive, exact built-in name, built-in name run into its
// argument, and otherwise a program.
ParsedLine ParseLine(std::string_view line) {
  ParsedLine parsed;
  std::string_view text = SkipDelimiters(line);
  // Several '@' may follow each other, with delimiters between them. A line of only "@" comes back
  // as kEmpty with `hidden` set.
  while (!text.empty() && text.front() == '@') {
    parsed.hidden = true;
    text = SkipDelimiters(text.substr(1));
  }
  if (text.empty()) return parsed;
  if (text.front() == ':') {
    parsed.verb = Verb::kLabel;
    parsed.word = LabelOf(text);
    return parsed;
  }
  std::size_t end = CommandWordEnd(text);
  // Leading delimiters are already gone and the text is not empty, so only a '/' in front gives 0.
  // "/x" becomes the word "/" and the rest "x".
  if (end == 0) {
    // A line that starts with the switch character names no program.
    end = 1;
  }
  std::string_view word = text.substr(0, end);
  parsed.word = std::string(word);
  parsed.rest = std::string(text.substr(end));
  // The default, which the cases below overwrite when they match.
  parsed.verb = Verb::kProgram;

  if (word.size() == 2 && word[1] == ':' && pc::IsAsciiLetter(word[0])) {
    parsed.verb = Verb::kDrive;
    return parsed;
  }
  std::string upper = pc::UpperAscii(word);
  for (const Builtin& b : kBuiltins) {
    if (upper == b.name) {
      parsed.verb = b.verb;
      return parsed;
    }
  }
  // "cd\", "cd..", "echo." and "echo.TEXT": the built-in's name runs straight
  // into its argument.
  for (std::string_view name : {std::string_view("CHDIR"), std::string_view("CD")}) {
    // The length found in `upper` is used on `text` and `word` too, so upper-casing must keep the
    // length. For "cd..\a b" the word is "cd" and the rest is "..\a b", taken from the whole line
    // and not just from the word.
    if (upper.size() > name.size() && upper.starts_with(name) &&
        (upper[name.size()] == '\\' || upper[name.size()] == '.')) {
      parsed.verb = Verb::kCd;
      parsed.rest = std::string(text.substr(name.size()));
      parsed.word = std::string(word.substr(0, name.size()));
      return parsed;
    }
  }
  if (upper.size() > 4 && upper.starts_with("ECHO") && upper[4] == '.') {
    parsed.verb = Verb::kEcho;
    parsed.rest = std::string(text.substr(4));  // keeps the dot: see ParseEcho
    parsed.word = std::string(word.substr(0, 4));
  }
  return parsed;
}

std::string LabelOf(std::string_view text) {
  text = SkipDelimiters(text);
  while (!text.empty() && text.front() == ':') text.remove_prefix(1);
  std::size_t end = 0;
  while (end < text.size() && !IsDelimiter(text[end])) ++end;
  return std::string(text.substr(0, end));
}

bool SameLabel(std::string_view a, std::string_view b) {
  return pc::EqualIgnoringAsciiCase(a, b);
}

// Every early return leaves `kind` at kBad, though `negate` may already be set. The fields are
// filled only once a command has been found.
IfTest ParseIf(std::string_view rest) {
  IfTest test;
  std::string_view after;
  std::string_view word = FirstWord(rest, &after);
  if (pc::UpperAscii(word) == "NOT") {
    test.negate = true;
    // The "==" branch below scans `rest` again, so it has to move past "not"; otherwise the word
    // would become part of the left string.
    rest = after;
    word = FirstWord(rest, &after);
  }
  std::string upper = pc::UpperAscii(word);
  if (upper == "EXIST" || upper == "ERRORLEVEL") {
    std::string_view operand = FirstWord(after, &after);
    std::string_view command = SkipDelimiters(after);
    if (operand.empty() || command.empty()) return test;
    test.kind = upper == "EXIST" ? IfTest::Kind::kExist : IfTest::Kind::kErrorLevel;
    test.left = std::string(operand);
    test.command = std::string(command);
    return test;
  }
  // Only blanks are skipped here: '=' is a delimiter, and skipping delimiters would eat the "=="
  // of a test whose left string is empty.
  std::string_view text = SkipBlanks(rest);
  std::size_t equal = text.find("==");
  if (equal == std::string_view::npos) return test;
  std::string_view left = TrimBlanks(text.substr(0, equal));
  // The left string must be a single word: "a b==c cmd" is bad, while "a == c cmd" passes because
  // the outer blanks were trimmed.
  for (char c : left) {
    if (IsBlank(c)) return test;
  }
  std::string_view right_text = SkipBlanks(text.substr(equal + 2));
  // The right string ends at a blank and not at a delimiter, so in "a==b,c cmd" it is "b,c".
  std::size_t right_end = 0;
  while (right_end < right_text.size() && !IsBlank(right_text[right_end])) ++right_end;
  std::string_view command = SkipDelimiters(right_text.substr(right_end));
  if (command.empty()) return test;
  test.kind = IfTest::Kind::kEqual;
  test.left = std::string(left);
  test.right = std::string(right_text.substr(0, right_end));
  test.command = std::string(command);
  return test;
}

EchoAction ParseEcho(std::string_view rest) {
  EchoAction action;
  if (!rest.empty() && rest.front() == '.') {
    action.kind = EchoAction::Kind::kText;
    action.text = std::string(rest.substr(1));
    return action;
  }
  // Drops the one character that ended the command word, then any blanks: " hi" and "/hi" both
  // give "hi".
  std::string_view text = SkipBlanks(rest.empty() ? rest : rest.substr(1));
  // ON and OFF are recognised on a trimmed copy, so "on " still switches, while printed text keeps
  // its trailing blanks.
  std::string upper = pc::UpperAscii(TrimBlanks(text));
  if (upper.empty()) {
    action.kind = EchoAction::Kind::kShowState;
  } else if (upper == "ON") {
    action.kind = EchoAction::Kind::kOn;
  } else if (upper == "OFF") {
    action.kind = EchoAction::Kind::kOff;
  } else {
    action.kind = EchoAction::Kind::kText;
    action.text = std::string(text);
  }
  return action;
}

namespace {

// The walk both expansions share: %% and %0-%9 replaced here; at any other
// % (a last one included) `other(i, out)` appends what it stands for and
// gives the index of the last character it took.
template <typename Other>
std::string ExpandPercents(std::string_view line, const std::vector<std::string>& args,
                           Other other) {
  std::string out;
  out.reserve(line.size());
  for (std::size_t i = 0; i < line.size(); ++i) {
    char c = line[i];
    if (c != '%') {
      out += c;
      continue;
    }
    // A NUL stands for "no next character"; it is neither '%' nor a digit, so a last '%' reaches
    // `other`.
    char next = i + 1 < line.size() ? line[i + 1] : '\0';
    if (next == '%') {
      out += '%';
      ++i;
    } else if (pc::IsAsciiDigit(next)) {
      // Just one digit is taken: "%12" gives argument 1 followed by "2". Inserted arguments are
      // not scanned again, so a '%' inside one stays as it is.
      auto index = static_cast<std::size_t>(next - '0');
      if (index < args.size()) out += args[index];
      ++i;
    } else {
      // The loop's own increment steps past the returned index, so `other` must return `i` or a
      // later position, or the walk would not advance.
      i = other(i, out);
    }
  }
  return out;
}

}  // namespace

std::string ExpandBatchArgs(std::string_view line, const std::vector<std::string>& args) {
  return ExpandPercents(line, args, [](std::size_t i, std::string& out) {
    out += '%';
    return i;
  });
}

std::string ExpandBatchLine(std::string_view line, const std::vector<std::string>& args,
                            const VariableLookup& lookup) {
  return ExpandPercents(line, args, [&](std::size_t i, std::string& out) {
    // A lone % at the end, or one that no later % closes, is dropped.
    std::size_t close = i + 1 < line.size() ? line.find('%', i + 1) : std::string_view::npos;
    if (close == std::string_view::npos) return i;
    // For "%PATH%" at i = 0, `close` is 5 and the name is the 4 characters from index 1. The name
    // has at least one character, since "%%" was handled before.
    if (std::optional<std::string> value =
            lookup(pc::UpperAscii(line.substr(i + 1, close - i - 1)))) {
      out += *value;
    }
    return close;
  });
}

SetAction ParseSet(std::string_view rest) {
  SetAction action;
  std::string_view text = SkipBlanks(rest);
  if (TrimBlanks(text).empty()) {
    action.kind = SetAction::Kind::kList;
    return action;
  }
  std::size_t equal = text.find('=');
  // Without '=', or with nothing before it, the kind stays kBad. Only the first '=' splits:
  // "A=b=c" gives the value "b=c".
  if (equal == std::string_view::npos || equal == 0) return action;
  action.kind = SetAction::Kind::kAssign;
  action.name = pc::UpperAscii(text.substr(0, equal));
  action.value = std::string(text.substr(equal + 1));
  return action;
}

// Expects a single '%' before the variable, which is what "%%V" becomes after batch expansion. The
// result is filled only after the whole form has been checked, so a failed parse has `ok` false
// and no items.
ForLoop ParseFor(std::string_view rest) {
  ForLoop loop;
  std::string_view text = SkipDelimiters(rest);
  if (text.size() < 2 || text[0] != '%' || IsDelimiter(text[1]) || text[1] == '%') return loop;
  char variable = text[1];
  text = text.substr(2);
  // The variable is exactly one character: "%ab in (x) do y" is rejected.
  if (!text.empty() && !IsDelimiter(text.front())) return loop;
  text = SkipDelimiters(text);
  if (!StartsWithKeyword(text, "IN", '(')) return loop;
  text = SkipDelimiters(text.substr(2));
  if (text.empty() || text.front() != '(') return loop;
  // The first ')' closes the list, so an item cannot contain one. An empty list "()" is valid and
  // gives no items.
  std::size_t close = text.find(')');
  if (close == std::string_view::npos) return loop;
  std::string_view items = text.substr(1, close - 1);
  text = SkipDelimiters(text.substr(close + 1));
  if (!StartsWithKeyword(text, "DO", '\0')) return loop;
  std::string_view command = SkipDelimiters(text.substr(2));
  if (command.empty()) return loop;
  while (!items.empty()) {
    std::string_view after;
    std::string_view item = FirstWord(items, &after);
    // Trailing delimiters, as in "(a, )", leave a last word that is empty; it is not an item.
    if (!item.empty()) loop.items.emplace_back(item);
    items = after;
  }
  loop.ok = true;
  loop.variable = variable;
  loop.command = std::string(command);
  return loop;
}

std::string SubstituteForVariable(std::string_view command, char variable, std::string_view item) {
  std::string out;
  for (std::size_t i = 0; i < command.size(); ++i) {
    // The variable's case matters: "%V" is left alone when the loop variable is 'v'. The inserted
    // item is not scanned again.
    if (command[i] == '%' && i + 1 < command.size() && command[i + 1] == variable) {
      out += item;
      ++i;
    } else {
      out += command[i];
    }
  }
  return out;
}

// Splits at blanks and not at the other delimiters, so "a,b=c  d" gives "a,b=c" and "d". Quotes
// have no special meaning.
std::vector<std::string> SplitTail(std::string_view tail) {
  std::vector<std::string> args;
  std::size_t i = 0;
  while (i < tail.size()) {
    while (i < tail.size() && IsBlank(tail[i])) ++i;
    std::size_t start = i;
    while (i < tail.size() && !IsBlank(tail[i])) ++i;
    if (i > start) args.emplace_back(tail.substr(start, i - start));
  }
  return args;
}

}  // namespace kvydos
