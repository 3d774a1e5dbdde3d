// Fuzz target: short names and wildcards. The input is a folder's host names
// (cut at '/' and NUL, the bytes a host name cannot hold), then, after a
// line end, search patterns one per line. Properties: every DOS name given
// to a folder is a valid 8.3 name in upper case and unique in its folder; a
// host name that already is a DOS name keeps it unless an earlier name took
// it; every DOS name fits the DOS fields unchanged; and wildcard matching
// agrees with a reference matcher written here from the rules (a regular
// expression built from the pattern, over the name padded to its fields).
#include <algorithm>
#include <cstdint>
#include <optional>
#include <regex>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "fuzz_support.h"
#include "platform/ascii.h"
#include "platform/dos_names.h"

namespace {

namespace dn = pc::dosnames;
using kvyfuzz::Check;

bool IsUpperNameChar(char c) {
  return dn::IsNameChar(c) && !(c >= 'a' && c <= 'z');
}

// 8.3 as DOS shows it: 1-8 name characters, then optionally a dot and 1-3
// more, all in upper case.
bool IsShownDosName(std::string_view name) {
  const std::size_t dot = name.find('.');
  const std::string_view base = name.substr(0, dot);
  if (base.empty() || base.size() > 8 || !std::all_of(base.begin(), base.end(), IsUpperNameChar))
    return false;
  if (dot == std::string_view::npos) return true;
  const std::string_view ext = name.substr(dot + 1);
  return !ext.empty() && ext.size() <= 3 && std::all_of(ext.begin(), ext.end(), IsUpperNameChar);
}

char Up(char c) {
  return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

// One field of a pattern as a regular expression over `width` characters of
// the padded name: '?' any character, '*' any characters to the field's end,
// characters past the width ignored, a short pattern leaves blanks.
std::string FieldRegex(std::string_view part, std::size_t width) {
  std::string re;
  std::size_t used = 0;
  for (char c : part) {
    if (used == width) break;
    if (c == '*') {
      re += "[\\s\\S]{" + std::to_string(width - used) + "}";
      used = width;
      break;
    }
    if (c == '?') {
      re += "[\\s\\S]";
    } else {
      re += "[";
      re += c == ']' || c == '\\' || c == '^' || c == '-' ? std::string("\\") + Up(c)
                                                          : std::string(1, Up(c));
      re += "]";
    }
    ++used;
  }
  if (used < width) re += "[ ]{" + std::to_string(width - used) + "}";
  return re;
}

// The name as the 11 characters of its fields, blanks after each part.
std::string Padded(std::string_view dos_name) {
  if (dos_name == "." || dos_name == "..")
    return std::string(dos_name) + std::string(11 - dos_name.size(), ' ');
  const std::size_t dot = dos_name.find('.');
  std::string base(dos_name.substr(0, std::min<std::size_t>(dot, 8)));
  std::string ext = dot == std::string_view::npos ? "" : std::string(dos_name.substr(dot + 1, 3));
  for (char& c : base) c = Up(c);
  for (char& c : ext) c = Up(c);
  base.resize(8, ' ');
  ext.resize(3, ' ');
  return base + ext;
}

// The pattern as a regular expression over the padded name; empty for a
// pattern that matches nothing.
std::optional<std::regex> ReferencePattern(std::string_view pattern) {
  if (pattern.empty()) return std::nullopt;
  std::string re;
  if (pattern == "." || pattern == "..") {
    re = pattern == "." ? "[.][ ]{10}" : "[.][.][ ]{9}";
  } else {
    const std::size_t dot = pattern.find('.');
    re = FieldRegex(pattern.substr(0, dot), 8);
    std::string_view ext =
        dot == std::string_view::npos ? std::string_view{} : pattern.substr(dot + 1);
    ext = ext.substr(0, ext.find('.'));
    re += FieldRegex(ext, 3);
  }
  return std::regex(re, std::regex::ECMAScript);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > 4096) return 0;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const std::size_t line_end = text.find('\n');
  const std::string_view names_part = text.substr(0, line_end);
  const std::string_view patterns_part =
      line_end == std::string_view::npos ? std::string_view{} : text.substr(line_end + 1);

  std::set<std::string> unique;
  std::size_t start = 0;
  while (start <= names_part.size()) {
    std::size_t end = names_part.find_first_of(std::string_view("/\0", 2), start);
    if (end == std::string_view::npos) end = names_part.size();
    const std::string_view name = names_part.substr(start, end - start);
    if (!name.empty() && name != "." && name != "..") unique.emplace(name);
    start = end + 1;
  }
  const std::vector<std::string> hosts(unique.begin(), unique.end());  // byte order
  const std::vector<std::string> dos = dn::DosNamesFor(hosts);
  Check(dos.size() == hosts.size(), "one DOS name per host name");

  std::set<std::string> given;
  for (std::size_t i = 0; i < dos.size(); ++i) {
    Check(IsShownDosName(dos[i]), "DOS name is not valid 8.3 in upper case",
          hosts[i] + " -> " + dos[i]);
    Check(given.insert(dos[i]).second, "DOS name given twice in one folder", dos[i]);
    Check(dn::IsValid83(dos[i]), "IsValid83 refuses a DOS name it gave", dos[i]);
    const auto fitted = dn::FitToDosFields(dos[i]);
    Check(fitted && *fitted == dos[i], "a DOS name does not fit its fields unchanged", dos[i]);
  }
  // A valid 8.3 host name keeps its spelling in upper case when it is the
  // first of its letter-case family.
  std::set<std::string> families;
  for (std::size_t i = 0; i < hosts.size(); ++i) {
    if (!dn::IsValid83(hosts[i])) continue;
    const std::string upper = pc::UpperAscii(hosts[i]);
    if (families.insert(upper).second) {
      Check(dos[i] == upper, "a valid 8.3 host name lost its own name", hosts[i] + " -> " + dos[i]);
    }
  }

  // Patterns against every DOS name of the folder, and "." and "..".
  std::vector<std::string> entries = dos;
  entries.push_back(".");
  entries.push_back("..");
  std::size_t pattern_count = 0;
  start = 0;
  while (start < patterns_part.size() && pattern_count < 16) {
    std::size_t end = patterns_part.find('\n', start);
    if (end == std::string_view::npos) end = patterns_part.size();
    const std::string_view pattern = patterns_part.substr(start, end - start);
    start = end + 1;
    if (pattern.size() > 40) continue;
    ++pattern_count;
    // Compiling a regular expression costs far more than the rest of an
    // input, and mutated inputs repeat their patterns: keep them.
    static std::unordered_map<std::string, std::optional<std::regex>> compiled;
    if (compiled.size() > 4096) compiled.clear();
    auto it = compiled.find(std::string(pattern));
    if (it == compiled.end())
      it = compiled.emplace(std::string(pattern), ReferencePattern(pattern)).first;
    const std::optional<std::regex>& reference = it->second;
    for (const std::string& entry : entries) {
      const bool got = dn::WildcardMatch(pattern, entry);
      const bool want = reference && std::regex_match(Padded(entry), *reference);
      if (got != want) {
        kvyfuzz::Violation(
            "wildcard match disagrees with the reference",
            std::string(pattern) + " vs " + entry + (got ? ": matched" : ": not matched"));
      }
    }
  }
  return 0;
}
