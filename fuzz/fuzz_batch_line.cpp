// Fuzz target: the pure batch-line functions. The input is a command line,
// then (after each 0x01 byte) the batch file's arguments %0-%9. Properties:
// every output is made of the input's own bytes and bounded by it; the
// command word and the rest are the end of the line; a line's rest is
// shorter than the line, so "call call ..." always comes to an end; %
// replacement grows a line only by the arguments it names; splitting a tail
// keeps every character except the blanks.
#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_support.h"
#include "shell/line_parser.h"

namespace {

using kvyfuzz::Check;

// An empty part is found in every text, so checks built on this accept operands, labels and
// trimmed text that came back empty. It proves only that the bytes occur somewhere in the text,
// not where or in what order.
bool Contains(std::string_view text, std::string_view part) {
  return text.find(part) != std::string_view::npos;
}

// NUL counts as a blank here. This set has to agree with what TrimBlanks and SplitTail drop, or
// CheckLine and CheckSplit report a violation.
bool IsBlank(char c) {
  return c == ' ' || c == '\t' || c == '\0';
}

void CheckIf(std::string_view rest) {
  const kvydos::IfTest t = kvydos::ParseIf(rest);
  // The sizes are summed because the containment checks below would also accept operands that
  // overlap each other or the command.
  Check(t.left.size() + t.right.size() + t.command.size() <= rest.size(),
        "if parts longer than the line");
  Check(Contains(rest, t.left) && Contains(rest, t.right), "if operand not taken from the line");
  Check(rest.ends_with(t.command), "if command is not the end of the line");
  if (t.kind == kvydos::IfTest::Kind::kBad) {
    Check(t.left.empty() && t.right.empty() && t.command.empty(), "a bad if carries parts");
  } else {
    Check(!t.command.empty(), "an if without a command was accepted");
  }
  // Only these two kinds must have a non-empty operand free of delimiters; the other kinds are not
  // held to that.
  if (t.kind == kvydos::IfTest::Kind::kExist || t.kind == kvydos::IfTest::Kind::kErrorLevel) {
    Check(!t.left.empty() && std::none_of(t.left.begin(), t.left.end(), kvydos::IsDelimiter),
          "an if operand is empty or holds a delimiter");
  }
}

void CheckLine(std::string_view line) {
  const kvydos::ParsedLine p = kvydos::ParseLine(line);
  Check(p.word.size() + p.rest.size() <= line.size(), "parsed line longer than the line");
  // This holds in one direction only: a line may contain @ without being hidden.
  Check(!p.hidden || Contains(line, "@"), "a line without @ is hidden");
  switch (p.verb) {
    case kvydos::Verb::kEmpty:
      Check(p.word.empty() && p.rest.empty(), "an empty line carries words");
      Check(std::all_of(line.begin(), line.end(),
                        [](char c) { return c == '@' || kvydos::IsDelimiter(c); }),
            "a line with a command reads as empty");
      break;
    case kvydos::Verb::kLabel:
      Check(Contains(line, p.word) && p.rest.empty(), "a label not taken from its line");
      break;
    default:
      Check(!p.word.empty(), "a command without a word");
      // Word and rest must be adjacent, so the blank between them belongs to the rest: "echo hi"
      // with the word "echo" has the rest " hi".
      Check(line.ends_with(p.word + p.rest), "command word and rest are not the end of the line");
      Check(p.rest.size() < line.size(), "the rest of a line is not shorter than the line");
      break;
  }
  if (p.verb == kvydos::Verb::kIf) CheckIf(p.rest);
  if (p.verb == kvydos::Verb::kEcho) {
    const kvydos::EchoAction e = kvydos::ParseEcho(p.rest);
    Check(e.text.size() <= p.rest.size() && p.rest.ends_with(e.text),
          "echo text not the end of its tail");
  }
  // The whole line also goes in as an if tail, whatever its verb, so ParseIf is exercised by
  // inputs that never spell the word if.
  CheckIf(line);

  std::string_view after;
  const std::string_view first = kvydos::FirstWord(line, &after);
  Check(first.size() + after.size() <= line.size() && line.ends_with(after),
        "first word not from the line");
  const std::string_view trimmed = kvydos::TrimBlanks(line);
  // The empty case is tested first because front and back may not be called on an empty view.
  Check(Contains(line, trimmed) &&
            (trimmed.empty() || (!IsBlank(trimmed.front()) && !IsBlank(trimmed.back()))),
        "trimmed text keeps blanks at an end");
  const std::string label = kvydos::LabelOf(line);
  Check(Contains(line, label), "label not taken from the line");
}

void CheckExpand(std::string_view line, const std::vector<std::string>& args) {
  const std::string out = kvydos::ExpandBatchArgs(line, args);
  // Stays 0 both without arguments and when all of them are empty; the last check covers the two
  // cases together.
  std::size_t longest = 0;
  for (const std::string& a : args) longest = std::max(longest, a.size());
  const auto percents = static_cast<std::size_t>(std::count(line.begin(), line.end(), '%'));
  // Each % can bring in at most one argument. For "%1 %1" with the arguments "a" and "bcd" the
  // bound is 5 + 2 * 3 = 11, and the result "bcd bcd" has 7 characters.
  Check(out.size() <= line.size() + percents * longest,
        "% replacement grew the line beyond its arguments");
  if (percents == 0) Check(out == line, "a line without % changed");
  if (longest == 0) Check(out.size() <= line.size(), "empty arguments grew the line");
}

void CheckSplit(std::string_view tail) {
  const std::vector<std::string> args = kvydos::SplitTail(tail);
  // Joining drops the boundaries, so the comparison at the end catches lost, added or reordered
  // characters but accepts a split at a place without a blank.
  std::string joined;
  for (const std::string& a : args) {
    Check(!a.empty(), "an empty argument");
    Check(std::none_of(a.begin(), a.end(), IsBlank), "an argument holds a blank");
    joined += a;
  }
  std::string kept;
  for (char c : tail) {
    if (!IsBlank(c)) kept += c;
  }
  Check(joined == kept, "splitting the tail lost or added characters");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > 16384) return 0;
  const std::vector<std::string_view> parts = kvyfuzz::SplitInput(data, size, '\x01', 12);
  const std::string_view line = parts[0];
  std::vector<std::string> args;
  // Stops at ten arguments, one for each of %0 to %9; missing ones are simply absent from the
  // vector.
  for (std::size_t i = 1; i < parts.size() && args.size() < 10; ++i) args.emplace_back(parts[i]);

  CheckLine(line);
  CheckExpand(line, args);
  const std::string expanded = kvydos::ExpandBatchArgs(line, args);
  // Arguments can bring in blanks, @ or a different command word, so the expanded line is parsed
  // and checked afresh.
  CheckLine(expanded);
  CheckSplit(line);
  CheckSplit(kvydos::ParseLine(expanded).rest);

  // "call call call ..." strips one word per round and ends.
  std::string rest(line);
  std::size_t rounds = 0;
  // The rest is parsed again as a line of its own: "call call x" leaves " call x", then " x",
  // whose verb is no longer call, so the loop ends after two rounds.
  for (kvydos::ParsedLine p = kvydos::ParseLine(rest); p.verb == kvydos::Verb::kCall;
       p = kvydos::ParseLine(rest)) {
    // Must come before the assignment, while the text that was parsed is still there to compare
    // with.
    Check(p.rest.size() < rest.size(), "call did not shorten its line");
    rest = p.rest;
    Check(++rounds <= line.size(), "more call rounds than characters");
  }
  return 0;
}
