/*
 * Turns path, name and pattern text into DOS form by string work alone, keeping no state between
 * calls. ParseDosPath splits a path and NormalisePath then applies its parts to a base folder;
 * wildcards and overlong parts pass through both unchanged, and it is FitToDosFields that rejects
 * or cuts them. DosNamesFor names a whole listing at once, since a generated name depends on the
 * names beside it. For a search, pattern and entry both become eleven-character fields, compared
 * position by position.
 */
#include "platform/dos_names.h"

#include <algorithm>
#include <cstddef>
#include <string>
#include <unordered_map>
#include <unordered_set>

#include "platform/ascii.h"

namespace pc::dosnames {
namespace {

bool IsSeparator(char c) {
  return c == '\\' || c == '/';
}

bool AllNameChars(std::string_view text) {
  return std::all_of(text.begin(), text.end(), IsNameChar);
}

// A host name's characters as they may stand in a short name: letters upper
// case, blanks and dots dropped, anything DOS forbids (or non-ASCII) as '_'.
std::string CleanForShortName(std::string_view text) {
  std::string out;
  for (const char c : text) {
    if (c == ' ' || c == '.') continue;
    // Works byte by byte, so a letter of two bytes in UTF-8 leaves two underscores.
    out.push_back(IsNameChar(c) ? UpperAscii(c) : '_');
  }
  return out;
}

void FillField(std::string_view text, std::size_t width, char* field) {
  std::size_t at = 0;
  for (const char c : text) {
    if (at == width) break;
    if (c == '*') {
      while (at < width) field[at++] = '?';
      break;
    }
    field[at++] = UpperAscii(c);
  }
}

}  // namespace

bool IsNameChar(char c) {
  if (IsAsciiLetter(c) || IsAsciiDigit(c)) return true;
  return std::string_view("!#$%&'()-@^_`{}~").find(c) != std::string_view::npos;
}

bool IsValid83(std::string_view host_name) {
  const std::size_t dot = host_name.find('.');
  const std::string_view base = host_name.substr(0, dot);
  if (base.empty() || base.size() > 8 || !AllNameChars(base)) return false;
  if (dot == std::string_view::npos) return true;
  const std::string_view ext = host_name.substr(dot + 1);
  // A second dot fails here, since '.' is no name character. "NAME." fails too, so DosNamesFor
  // gives it a generated name.
  return !ext.empty() && ext.size() <= 3 && AllNameChars(ext);
}

std::optional<DosPath> ParseDosPath(std::string_view text) {
  if (text.find('\0') != std::string_view::npos) return std::nullopt;
  DosPath path;
  // Taken off before the separator test, so that "C:\A" is absolute while "C:A" stays relative.
  if (text.size() >= 2 && text[1] == ':' && IsAsciiLetter(text[0])) {
    path.drive = UpperAscii(text[0]);
    text.remove_prefix(2);
  }
  path.absolute = !text.empty() && IsSeparator(text[0]);
  std::size_t start = 0;
  while (start <= text.size()) {
    std::size_t end = start;
    while (end < text.size() && !IsSeparator(text[end])) ++end;
    if (end > start) path.parts.emplace_back(text.substr(start, end - start));
    start = end + 1;
  }
  return path;
}

std::optional<std::vector<std::string>> NormalisePath(const std::vector<std::string>& base,
                                                      const DosPath& path) {
  std::vector<std::string> out = path.absolute ? std::vector<std::string>{} : base;
  for (const std::string& part : path.parts) {
    if (part == ".") continue;
    if (part == "..") {
      if (!out.empty()) out.pop_back();
      continue;
    }
    // "." and ".." are dealt with above, so only longer runs of dots are refused here.
    if (part.find_first_not_of('.') == std::string::npos) return std::nullopt;
    out.push_back(part);
  }
  return out;
}

std::optional<std::string> FitToDosFields(std::string_view name) {
  const std::size_t dot = name.find('.');
  std::string_view base = name.substr(0, dot);
  std::string_view ext = dot == std::string_view::npos ? std::string_view{} : name.substr(dot + 1);
  // Checked before the cut, so a forbidden character past the field's width still refuses the
  // name: "README.TXT*" fails, while "longfilename.text" becomes "longfile.tex".
  if (base.empty() || !AllNameChars(base) || !AllNameChars(ext)) return std::nullopt;
  base = base.substr(0, 8);
  ext = ext.substr(0, 3);
  std::string out(base);
  if (!ext.empty()) {
    out.push_back('.');
    out.append(ext);
  }
  return out;
}

std::vector<std::string> DosNamesFor(const std::vector<std::string>& sorted_host_names) {
  const std::size_t n = sorted_host_names.size();
  std::vector<std::string> dos(n);
  std::unordered_set<std::string> taken;
  taken.reserve(n * 2);
  // Real 8.3 names first, so that no generated name can take one of them.
  for (std::size_t i = 0; i < n; ++i) {
    if (!IsValid83(sorted_host_names[i])) continue;
    std::string upper = UpperAscii(sorted_host_names[i]);
    // An entry left empty marks a name still to be generated: of "README" and "readme" the first
    // keeps README, and the second becomes README~1 below.
    if (taken.insert(upper).second) dos[i] = std::move(upper);
  }
  // Then BASE~N.EXT in sorted order; each base and extension keeps its own
  // next number, so a folder of many similar names is numbered in one pass.
  std::unordered_map<std::string, unsigned> next_number;
  for (std::size_t i = 0; i < n; ++i) {
    if (!dos[i].empty()) continue;
    std::string_view host = sorted_host_names[i];
    // Leading dots are skipped so that ".profile" is all base, not all extension.
    const std::size_t first = host.find_first_not_of('.');
    host = first == std::string_view::npos ? std::string_view{} : host.substr(first);
    // The last dot splits the name: "archive.tar.gz" has the base "archive.tar", cleaned to
    // ARCHIVETAR and cut to ARCHIV, giving ARCHIV~1.GZ.
    const std::size_t dot = host.rfind('.');
    std::string base = CleanForShortName(host.substr(0, dot));
    std::string ext =
        dot == std::string_view::npos ? std::string{} : CleanForShortName(host.substr(dot + 1));
    if (base.empty()) base.push_back('_');
    base.resize(std::min<std::size_t>(base.size(), 6));
    ext.resize(std::min<std::size_t>(ext.size(), 3));
    std::string suffix;
    if (!ext.empty()) suffix.append(1, '.').append(ext);
    std::string key = base;
    key.append(suffix);
    unsigned& number = next_number.try_emplace(std::move(key), 1).first->second;
    for (;; ++number) {
      const std::string digits = std::to_string(number);
      // The base gives way as the number grows, keeping the field within 8: ARCHIV~9 is followed
      // by ARCHI~10.
      std::string candidate = base.substr(0, std::min(base.size(), 7 - digits.size()));
      candidate.append(1, '~').append(digits).append(suffix);
      // The counter alone doesn't make a name unique: a real 8.3 name may hold it, or another base
      // shortened to the same letters, as ABCDEF and ABCDEG both reach ABCDE~10.
      if (taken.insert(candidate).second) {
        dos[i] = std::move(candidate);
        ++number;
        break;
      }
    }
  }
  return dos;
}

std::optional<Fields> SearchFields(std::string_view pattern_name) {
  if (pattern_name.empty()) return std::nullopt;
  if (pattern_name == "." || pattern_name == "..") return EntryFields(pattern_name);
  Fields fields;
  fields.fill(' ');
  const std::size_t dot = pattern_name.find('.');
  FillField(pattern_name.substr(0, dot), 8, fields.data());
  // Without a dot the extension stays blank, so "*" matches only names without an extension, while
  // "*.*" matches every entry.
  if (dot != std::string_view::npos) {
    std::string_view ext = pattern_name.substr(dot + 1);
    ext = ext.substr(0, ext.find('.'));
    FillField(ext, 3, fields.data() + 8);
  }
  return fields;
}

Fields EntryFields(std::string_view dos_name) {
  Fields fields;
  fields.fill(' ');
  // Handled apart, because splitting at the first dot would leave both names with blank fields.
  if (dos_name == "." || dos_name == "..") {
    std::copy(dos_name.begin(), dos_name.end(), fields.begin());
    return fields;
  }
  const std::size_t dot = dos_name.find('.');
  const std::string_view base = dos_name.substr(0, std::min<std::size_t>(dot, 8));
  std::copy(base.begin(), base.end(), fields.begin());
  if (dot != std::string_view::npos) {
    const std::string_view ext = dos_name.substr(dot + 1, 3);
    std::copy(ext.begin(), ext.end(), fields.begin() + 8);
  }
  for (char& c : fields) c = UpperAscii(c);
  return fields;
}

bool FieldsMatch(const Fields& pattern, const Fields& entry) {
  for (std::size_t i = 0; i < pattern.size(); ++i) {
    if (pattern[i] != '?' && pattern[i] != entry[i]) return false;
  }
  return true;
}

bool WildcardMatch(std::string_view pattern_name, std::string_view dos_name) {
  const auto fields = SearchFields(pattern_name);
  return fields && FieldsMatch(*fields, EntryFields(dos_name));
}

}  // namespace pc::dosnames
