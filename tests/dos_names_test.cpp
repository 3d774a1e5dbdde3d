// DOS path parsing and normalising, the 8.3 form, short names and wildcards.
#include "platform/dos_names.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <unordered_set>
#include <vector>

namespace kvytest {
namespace {

using namespace pc::dosnames;

// Each part gets its own leading backslash, so {"KVY", "SUB"} gives \KVY\SUB. The empty list is a
// drive's root and comes out as a lone backslash.
std::string Join(const std::vector<std::string>& parts) {
  std::string text;
  for (const auto& p : parts) text += "\\" + p;
  return text.empty() ? "\\" : text;
}

struct PathCase {
  const char* input;
  const char* expect;  // "D:\A\B" after normalising against C:\KVY\SUB; "" = rejected
};
// GoogleTest prints a parameter with this operator; without it a failing row would show up as the
// raw bytes of two pointers.
std::ostream& operator<<(std::ostream& os, const PathCase& c) {
  return os << c.input;
}

class DosPathTest : public ::testing::TestWithParam<PathCase> {};

TEST_P(DosPathTest, ParsesAndNormalises) {
  const PathCase& c = GetParam();
  const std::vector<std::string> cwd = {"KVY", "SUB"};
  const auto parsed = ParseDosPath(c.input);
  std::optional<std::vector<std::string>> names;
  // names stays empty whether the parser or the normaliser refuses the input, so a row that
  // expects "" does not tell which of the two did it.
  if (parsed) names = NormalisePath(cwd, *parsed);
  if (std::string(c.expect).empty()) {
    // The message is evaluated only when the check fails, that is when names holds a value, so the
    // empty optional is not dereferenced.
    EXPECT_FALSE(names) << Join(*names);
    return;
  }
  ASSERT_TRUE(names);
  // The parser gives drive 0 when the input names none; the table writes that as '-'.
  const char drive = parsed->drive == 0 ? '-' : parsed->drive;
  EXPECT_EQ(std::string(1, drive) + ":" + Join(*names), c.expect);
}

INSTANTIATE_TEST_SUITE_P(
    Table, DosPathTest,
    ::testing::Values(PathCase{"kvy20.dat", "-:\\KVY\\SUB\\kvy20.dat"},
                      PathCase{"C:\\KVY\\KVY20.DAT", "C:\\KVY\\KVY20.DAT"},
                      PathCase{"d:games", "D:\\KVY\\SUB\\games"},  // drive-relative
                      PathCase{"\\", "-:\\"}, PathCase{"C:", "C:\\KVY\\SUB"},
                      PathCase{"..", "-:\\KVY"}, PathCase{"..\\..\\..\\..", "-:\\"},
                      PathCase{"C:\\..\\..\\etc\\passwd", "C:\\etc\\passwd"},
                      PathCase{"a/./b//c\\\\d", "-:\\KVY\\SUB\\a\\b\\c\\d"},
                      PathCase{"\\x\\..\\..\\y", "-:\\y"}, PathCase{"...", ""},
                      PathCase{"\\a\\....\\b", ""}));

TEST(DosPathTest, NulByteIsRejected) {
  // The explicit length of 10 carries the text past its NUL. Built from the bare literal, the view
  // would end at C:\a, which is a proper path.
  EXPECT_FALSE(ParseDosPath(std::string_view("C:\\a\0\\..\\b", 10)));
}

TEST(DosNameTest, ValidAndFitted) {
  struct Case {
    const char* name;
    bool valid83;
    const char* fitted;  // "" = cannot be a DOS name
  };
  // The two results are independent: "name.text" is no valid 8.3 name, yet it can be cut to
  // "name.tex", while "a+b" is neither valid nor can be made so. Letter case is kept and does not
  // count against a name.
  const Case cases[] = {
      {"kvy20.dat", true, "kvy20.dat"},
      {"KVYTEMP.$$$", true, "KVYTEMP.$$$"},
      {"A", true, "A"},
      {"12345678.123", true, "12345678.123"},
      {"123456789", false, "12345678"},
      {"name.text", false, "name.tex"},
      {"verylongname.html", false, "verylong.htm"},
      {"FOO.", false, "FOO"},
      {".bashrc", false, ""},
      {"two.dots.txt", false, ""},
      {"with space", false, ""},
      {"a+b", false, ""},
      {"*.exe", false, ""},
      {"caf\xc3\xa9", false, ""},
      {"", false, ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(IsValid83(c.name), c.valid83) << c.name;
    const auto fitted = FitToDosFields(c.name);
    EXPECT_EQ(fitted.value_or(""), c.fitted) << c.name;
  }
}

// The DOS names of one folder, keyed by host name.
std::vector<std::pair<std::string, std::string>> NamesOf(std::vector<std::string> host) {
  // The numbers after '~' follow the order of the input, so sorting makes them repeatable. It also
  // fixes the order of the pairs: an expected table has to be in byte order, capitals before small
  // letters.
  std::sort(host.begin(), host.end());
  const auto dos = DosNamesFor(host);
  std::vector<std::pair<std::string, std::string>> out;
  for (std::size_t i = 0; i < host.size(); ++i) out.emplace_back(host[i], dos[i]);
  return out;
}

TEST(ShortNameTest, FolderTable) {
  const auto names =
      NamesOf({"kvy20.dat", "Program Files", "long name.html", "long namex.htm", "LONGNA~1.HTM",
               ".config", "a.b.c", "A.TXT", "a.txt", "caf\xc3\xa9.txt", "+++", "readme"});
  // "long name.html" loses its space and is cut to LONGNA; ~1 belongs to the real LONGNA~1.HTM, so
  // it gets ~2 and "long namex.htm" ~3. The accented letter is two bytes in UTF-8, hence two
  // underscores in CAF__.
  const std::vector<std::pair<std::string, std::string>> expect = {
      {"+++", "___~1"},
      {".config", "CONFIG~1"},
      {"A.TXT", "A.TXT"},
      {"LONGNA~1.HTM", "LONGNA~1.HTM"},  // a real 8.3 name keeps its spelling
      {"Program Files", "PROGRA~1"},
      {"a.b.c", "AB~1.C"},
      {"a.txt", "A~1.TXT"},  // case duplicate of A.TXT
      {"caf\xc3\xa9.txt", "CAF__~1.TXT"},
      {"kvy20.dat", "KVY20.DAT"},
      {"long name.html", "LONGNA~2.HTM"},
      {"long namex.htm", "LONGNA~3.HTM"},
      {"readme", "README"},
  };
  EXPECT_EQ(names, expect);
}

TEST(ShortNameTest, ManySimilarNamesStayDistinctAndValid) {
  std::vector<std::string> host;
  for (int i = 0; i < 2000; ++i) host.push_back("Long file name " + std::to_string(i) + ".text");
  std::sort(host.begin(), host.end());
  const auto dos = DosNamesFor(host);
  std::unordered_set<std::string> seen;
  for (const auto& d : dos) {
    EXPECT_TRUE(IsValid83(d)) << d;
    EXPECT_TRUE(seen.insert(d).second) << d;
  }
  // The stem shrinks as the number grows, so that both fit in eight characters: LONGFI plus ~1,
  // LONGF plus ~10, LON plus ~2000. The list is in byte order, so the last entry is the file
  // numbered 999, not 1999.
  EXPECT_EQ(dos.front(), "LONGFI~1.TEX");
  EXPECT_EQ(dos[9], "LONGF~10.TEX");
  EXPECT_EQ(dos.back(), "LON~2000.TEX");
}

TEST(ShortNameTest, StableForTheSameContents) {
  std::vector<std::string> host = {"b long", "a long", "c long"};
  std::sort(host.begin(), host.end());
  EXPECT_EQ(DosNamesFor(host), DosNamesFor(host));
  EXPECT_EQ(DosNamesFor(host), (std::vector<std::string>{"ALONG~1", "BLONG~1", "CLONG~1"}));
}

TEST(WildcardTest, FieldWiseMatching) {
  struct Case {
    const char* pattern;
    const char* name;
    bool match;
  };
  // Name and extension are compared as separate fields padded with blanks. "*" leaves the
  // extension blank, so it takes README but not KVY20.DAT, and "*.D*" takes DAT because the rest
  // after the star is open. Nine question marks are cut to eight like any other overlong field.
  const Case cases[] = {
      {"*.*", "KVY20.DAT", true},
      {"*.*", "README", true},
      {"*.*", "..", true},
      {"*", "README", true},
      {"*", "KVY20.DAT", false},
      {"*.EXE", "EDIT.EXE", true},
      {"*.exe", "EDIT.EXE", true},
      {"*.EXE", "EDIT.EX", false},
      {"*.EXE", "EDIT", false},
      {"kvy20.cfg", "KVY20.CFG", true},
      {"kvy20.cfg", "KVY20.CF", false},
      {"KVY?.DAT", "KVY.DAT", true},  // '?' meets blanks
      {"KVY?.DAT", "KVY2.DAT", true},
      {"KVY?.DAT", "KVY20.DAT", false},
      {"K*X.DAT", "KVY20.DAT", true},  // after '*' the field's rest is ignored
      {"*.D*", "KVY20.DAT", true},
      {"?????????.DAT", "KVY20.DAT", true},
      {"VERYLONGNAME.TXT", "VERYLONG.TXT", true},  // cut to the field's width
      {"*.", "README", true},
      {"*.", "A.B", false},
      {".", ".", true},
      {".", "..", false},
      {"", "A", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(WildcardMatch(c.pattern, c.name), c.match) << c.pattern << " vs " << c.name;
  }
}

}  // namespace
}  // namespace kvytest
