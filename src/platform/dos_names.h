// The pure rules of DOS names and paths, kept apart from the code that touches
// the disk: parsing and normalising DOS paths, the 8.3 form, short names for
// host names that do not fit it, and wildcard matching on the name and
// extension fields.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace pc::dosnames {

// A character DOS allows in a file name (letters in either case).
bool IsNameChar(char c);

// A host name that is already a DOS name in some letter case: a base of 1-8
// allowed characters, optionally a dot and an extension of 1-3.
bool IsValid83(std::string_view host_name);

// A DOS path taken apart: its drive letter (upper case, 0 when none was
// given), whether it starts at the root, and its names in the order given
// (separators '\' or '/'; empty names from doubled separators dropped).
// Empty for a path holding a NUL byte.
struct DosPath {
  char drive = 0;
  bool absolute = false;
  std::vector<std::string> parts;
};
std::optional<DosPath> ParseDosPath(std::string_view text);

// The folder names of `path` taken from `base` (the drive's current folder)
// unless it is absolute, with "." dropped and ".." going up one level; ".."
// at the root stays at the root. Empty for a name of three or more dots.
std::optional<std::vector<std::string>> NormalisePath(const std::vector<std::string>& base,
                                                      const DosPath& path);

// A name as a program gives it, cut to the DOS fields as DOS does (base to 8,
// extension to 3 characters), letter case kept; a trailing dot goes. Empty
// when it cannot be a DOS name (forbidden characters, wildcards, a leading
// dot, two dots, nothing before the dot).
std::optional<std::string> FitToDosFields(std::string_view name);

// The DOS names of a folder's entries, given the host names sorted in byte
// order; result i belongs to host name i. Valid 8.3 names show in upper case
// unless an earlier name took that spelling (case-insensitive duplicates);
// every other name gets BASE~N.EXT, numbered from 1 in the sorted order, never
// equal to another entry's DOS name. Linear in the number of names.
std::vector<std::string> DosNamesFor(const std::vector<std::string>& sorted_host_names);

// Name and extension fields, 8 + 3 characters padded with blanks, as DOS
// compares them in a search.
using Fields = std::array<char, 11>;
// The fields of a search name: '*' fills the rest of its field with '?',
// characters past a field's width are ignored, letters are upper case.
// Empty for an empty name.
std::optional<Fields> SearchFields(std::string_view pattern_name);
// The fields of an entry's DOS name ("." and ".." included).
Fields EntryFields(std::string_view dos_name);
// '?' matches any character, blanks included; others match themselves.
bool FieldsMatch(const Fields& pattern, const Fields& entry);
bool WildcardMatch(std::string_view pattern_name, std::string_view dos_name);

}  // namespace pc::dosnames
