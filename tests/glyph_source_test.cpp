// The glyph source compiler behind mkchr: what a small source compiles to,
// and each fault reported with its line and nothing compiled.
#include "platform/glyph_source.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace kvytest {
namespace {

// A minimal valid font: the header and an M that fills the cap height.
const std::string kHeader = "font size 4 height 7 descent 2\n";
const std::string kM = "char M 6\n  0,6 0,0 2,2 4,0 4,6\n";

TEST(GlyphSourceTest, CompilesGlyphsStrokesAndTheSharedMissingBox) {
  // Mixes CRLF and LF endings, a blank line, and strokes indented by spaces or by a tab. Each
  // indented line is one stroke of the glyph above it, which is why '!' gets its two lines
  // separately.
  const std::string source = "# comment\r\n" + kHeader +
                             "\n"
                             "missing 5\n"
                             "  0,2 3,2 3,6\n"
                             "char ! 2\r\n"
                             "  0,0 0,4\n"
                             "\t0,6\n"
                             "code 32 4\n" +
                             kM;
  const pc::CompiledGlyphs c = pc::CompileGlyphSource(source);
  // On failure the compiler's own line and message are printed, and the assert stops the test
  // before the empty font is dereferenced.
  ASSERT_TRUE(c.font) << c.error.line << ": " << c.error.message;
  const pc::StrokeFont& f = *c.font;
  EXPECT_EQ(f.design_size, 4);
  EXPECT_EQ(f.cap_height, 7);
  EXPECT_EQ(f.descent, 2);

  // '!': two strokes, the second a dot; each stroke starts with a move.
  const pc::StrokeGlyph& bang = f.glyphs['!'];
  EXPECT_EQ(bang.advance, 2);
  // Two points from the first stroke line plus one from the second. This has to be an assert,
  // since the pointer below reads three entries starting at the glyph's first index.
  ASSERT_EQ(bang.count, 3);
  const pc::StrokePoint* p = &f.points[bang.first];
  EXPECT_TRUE(p[0].move);
  EXPECT_FALSE(p[1].move);
  EXPECT_TRUE(p[2].move);
  EXPECT_EQ(p[1].y, 4);
  EXPECT_EQ(p[2].y, 6);

  // A blank defined by its code draws nothing but advances.
  EXPECT_EQ(f.glyphs[' '].count, 0);
  EXPECT_EQ(f.glyphs[' '].advance, 4);

  // Bytes without a glyph share the one missing box; defined ones keep theirs.
  const pc::StrokeGlyph& box = f.glyphs[0x01];
  EXPECT_EQ(box.count, 3);
  EXPECT_EQ(box.advance, 5);
  // Comparing the first index as well as the count shows that these bytes point at the same stored
  // points, not at equal copies.
  for (int b : {0x00, 0x41, 0x7f, 0xff}) {
    EXPECT_EQ(f.glyphs[b].first, box.first) << b;
    EXPECT_EQ(f.glyphs[b].count, box.count) << b;
  }
  EXPECT_NE(f.glyphs['M'].first, box.first);

  // The compiled font must also pass the checks of the font file reader once encoded.
  EXPECT_TRUE(pc::ParseStrokeFont(pc::EncodeStrokeFont(f)));
}

TEST(GlyphSourceTest, WithoutAMissingGlyphOtherBytesDrawNothing) {
  // The M has to be in the source even though 'A' is what gets checked, because a font without one
  // does not compile.
  const pc::CompiledGlyphs c = pc::CompileGlyphSource(kHeader + kM);
  ASSERT_TRUE(c.font) << c.error.message;
  EXPECT_EQ(c.font->glyphs['A'].count, 0);
  EXPECT_EQ(c.font->glyphs['A'].advance, 0);
}

struct FaultCase {
  const char* name;
  std::string source;
  // Counted from 1; a fault of the source as a whole carries the last line's number, so three
  // comment lines give 3 and an empty source gives 0.
  int line;
  const char* message;
};
// Lets the test framework print a failing case by name; the suite below passes no name generator,
// so the test names themselves hold only an index.
std::ostream& operator<<(std::ostream& os, const FaultCase& c) {
  return os << c.name;
}

class GlyphFaultTest : public ::testing::TestWithParam<FaultCase> {};

TEST_P(GlyphFaultTest, NamesTheLineAndCompilesNothing) {
  const FaultCase& c = GetParam();
  const pc::CompiledGlyphs got = pc::CompileGlyphSource(c.source);
  EXPECT_FALSE(got.font);
  EXPECT_EQ(got.error.line, c.line);
  EXPECT_EQ(got.error.message, c.message);
}

std::string Points(int n) {
  std::string s = " ";
  for (int k = 0; k < n; ++k) s += " 1,1";
  return s + "\n";
}

INSTANTIATE_TEST_SUITE_P(
    Table, GlyphFaultTest,
    testing::Values(
        FaultCase{"Empty", "", 0, "no font line"},
        FaultCase{"OnlyComments", "# a\n\n# b\n", 3, "no font line"},
        FaultCase{"HeaderWordsWrong", "font size 4 heigth 7 descent 2\n", 1,
                  "expected: font size N height N descent N"},
        FaultCase{"HeaderSizeZero", "font size 0 height 7 descent 2\n", 1,
                  "expected: font size N height N descent N"},
        FaultCase{"HeaderSizeTooBig", "font size 17 height 7 descent 2\n", 1,
                  "expected: font size N height N descent N"},
        FaultCase{"HeaderHeightTooBig", "font size 4 height 32 descent 2\n", 1,
                  "expected: font size N height N descent N"},
        FaultCase{"HeaderShort", "font size 4 height 7\n", 1,
                  "expected: font size N height N descent N"},
        FaultCase{"GlyphBeforeHeader", "# x\nchar M 6\n", 2, "the font line comes first"},
        FaultCase{"CharOfTwoCharacters", kHeader + "char AB 6\n", 2, "char takes one character"},
        FaultCase{"CodeTooBig", kHeader + "code 256 4\n", 2, "code takes 0-255"},
        FaultCase{"CodeNegative", kHeader + "code -1 4\n", 2, "code takes 0-255"},
        FaultCase{"AdvanceMissing", kHeader + "char A\n", 2, "expected an advance width 0-63"},
        FaultCase{"AdvanceTooWide", kHeader + "missing 64\n", 2, "expected an advance width 0-63"},
        FaultCase{"GlyphTwice", kHeader + kM + "code 77 6\n", 4, "glyph defined twice"},
        FaultCase{"MissingTwice", kHeader + "missing 5\nmissing 5\n", 3,
                  "missing glyph defined twice"},
        FaultCase{"StrokeBeforeGlyph", kHeader + "  0,0 1,1\n", 2, "stroke before any glyph"},
        FaultCase{"PointWithoutComma", kHeader + "char A 6\n  0,0 1;1\n", 3,
                  "expected points x,y: '1;1'"},
        FaultCase{"PointNotANumber", kHeader + "char A 6\n  x,0\n", 3,
                  "expected points x,y: 'x,0'"},
        FaultCase{"PointTooFarRight", kHeader + "char A 6\n  64,0\n", 3,
                  "point outside the glyph box: '64,0'"},
        FaultCase{"PointBelowTheDescent", kHeader + "char A 6\n  0,9\n", 3,
                  "point outside the glyph box: '0,9'"},
        FaultCase{"GlyphOf256Points", kHeader + "char A 6\n" + Points(256), 3,
                  "too many points in one glyph"},
        FaultCase{"MissingBoxOf256Points", kHeader + "missing 6\n" + Points(256), 3,
                  "too many points in one glyph"},
        FaultCase{"NoM", kHeader + "char A 6\n  0,0 4,6\n", 3,
                  "the font needs an M: its height is the text height"},
        FaultCase{"MShort", kHeader + "char M 6\n  0,5 0,0 4,0 4,5\n", 3,
                  "M must reach from row 0 to the baseline, row height-1"},
        FaultCase{"MIntoTheDescent", kHeader + "char M 6\n  0,7 0,0\n", 3,
                  "M must reach from row 0 to the baseline, row height-1"}));

}  // namespace
}  // namespace kvytest
