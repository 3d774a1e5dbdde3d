// The two fonts: metrics of the small stroked font at its design size, text
// placement and transparency, additive widths, every byte value, and the
// fall-back to the built-in font when LITT.CHR is missing or damaged.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "graph_support.h"
#include "platform/stroke_font.h"

namespace kvytest {
namespace {

class FontTest : public GraphTest {
 protected:
  void SetUp() override {
    GraphTest::SetUp();
    StartGraphics();
  }
  std::vector<std::uint8_t> BuiltFont() const {
    std::ifstream in(std::filesystem::path(KVY_BUILD_DIR) / "LITT.CHR", std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }
  void WriteFont(const std::vector<std::uint8_t>& bytes) {
    std::ofstream out(dir.path() / "LITT.CHR", std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
  }
  // The smallest rectangle holding every pixel of colour `c`; false if none.
  bool InkBox(int c, int& x0, int& y0, int& x1, int& y1) const {
    x0 = y0 = 1 << 20;
    x1 = y1 = -1;
    for (int y = 0; y < pc::kScreenHeight; ++y) {
      for (int x = 0; x < pc::kScreenWidth; ++x) {
        if (device.Pixel(x, y) != c) continue;
        x0 = std::min(x0, x), y0 = std::min(y0, y), x1 = std::max(x1, x), y1 = std::max(y1, y);
      }
    }
    return x1 >= 0;
  }
};

// ---- The small font at its design size -------------------------------------

TEST_F(FontTest, SmallFontHeightIsTheCapitalMsWhateverTheText) {
  UseSmallFont();
  const auto h = pc::TextHeight("M");
  EXPECT_GE(h, 6);
  EXPECT_LE(h, 9);  // ten rows of TextHeight + 3 fit a 125-pixel list
  for (const char* text : {"", "Z", "gjpqy", "[Drive (", "...", "\xff"}) {
    EXPECT_EQ(pc::TextHeight(text), h) << text;
  }
  // The M really is that high, drawn from its top-left corner.
  pc::OutTextXY(100, 50, "M");
  int x0, y0, x1, y1;
  ASSERT_TRUE(InkBox(15, x0, y0, x1, y1));
  EXPECT_EQ(x0, 100);
  EXPECT_EQ(y0, 50);
  EXPECT_EQ(y1 - y0 + 1, h);
  EXPECT_LT(x1, 100 + pc::TextWidth("M"));
}

TEST_F(FontTest, TwentySixOrdinaryCharactersFitIn165Pixels) {
  UseSmallFont();
  for (const char* text :
       {"abcdefghijklmnopqrstuvwxyz", "ABCDEFGHIJKLMNOPQRSTUVWXYZ", "Command Line Parameters: /",
        "C:\\GAMES\\DOOM\\SETUP.EXE -x", "Do you really want to quit",
        "0123456789 ()[]<>-+.,:!?'\"", "Please select a button to "}) {
    ASSERT_EQ(std::string_view(text).size(), 26u) << text;
    EXPECT_LE(pc::TextWidth(text), 165) << text;
  }
}

// ---- Both fonts -------------------------------------------------------------

struct StyleCase {
  const char* name;
  int font;
  int size;
};
std::ostream& operator<<(std::ostream& os, const StyleCase& c) {
  return os << c.name;
}

class TextStyleTest : public FontTest, public ::testing::WithParamInterface<StyleCase> {
 protected:
  void SetUp() override {
    FontTest::SetUp();
    if (GetParam().font == pc::kSmallFont) CopyBuilt("LITT.CHR");
    pc::SetTextStyle(GetParam().font, pc::kHorizontalDir, GetParam().size);
  }
};

TEST_P(TextStyleTest, WidthIsTheSumOfTheCharacterWidths) {
  for (std::string text : {"Ok", "Exit To Dos", "[Drive (C:)]", "<Previous>", "kvy20run.bat",
                           "NAME~1.EXT", "\x01\x80\xfe\xff", "Aa Bb, i.l!"}) {
    int sum = 0;
    for (char ch : text) sum += pc::TextWidth(std::string(1, ch));
    EXPECT_EQ(pc::TextWidth(text), sum) << text;
  }
  EXPECT_EQ(pc::TextWidth(""), 0);
}

// The way the text entry line takes back its last character: drawn again in
// colour 0 at x + TextWidth of the text before it, on the white copy.
TEST_P(TextStyleTest, TheLastCharacterErasedInBlackLeavesTheTextWithoutIt) {
  const std::string text = "Hello, World: [a-z] 42";
  pc::SetColor(15);
  pc::OutTextXY(30, 40, text.substr(0, text.size() - 1));
  const auto without_last = Snapshot();
  pc::OutTextXY(30, 40, text);
  pc::SetColor(0);
  pc::OutTextXY(static_cast<std::int16_t>(30 + pc::TextWidth(text.substr(0, text.size() - 1))), 40,
                text.substr(text.size() - 1));
  EXPECT_EQ(Snapshot(), without_last);
}

TEST_P(TextStyleTest, TextIsTransparentAndColourZeroOnBlackRemovesIt) {
  const std::string text = "Button Name #1 $~_";
  pc::SetFillStyle(pc::kSolidFill, 8);
  pc::Bar(0, 0, 320, 479);  // left half grey, right half black
  pc::SetColor(14);
  pc::OutTextXY(300, 100, text);
  const int ink = Count(14);
  EXPECT_GT(ink, 0);
  // Only ink was written: every other pixel kept its ground.
  EXPECT_EQ(Count(8) + Count(14) + Count(0), pc::kScreenWidth * pc::kScreenHeight);
  EXPECT_EQ(Count(8, 321, 0, 639, 479), 0);
  pc::SetFillStyle(pc::kSolidFill, 0);
  pc::Bar(0, 0, 639, 479);
  pc::SetColor(15);
  pc::OutTextXY(300, 100, text);
  EXPECT_EQ(Count(15), ink);
  pc::SetColor(0);
  pc::OutTextXY(300, 100, text);
  EXPECT_EQ(Count(0), pc::kScreenWidth * pc::kScreenHeight);
}

// Every byte draws inside its own cell, also where the screen edges cut it.
TEST_P(TextStyleTest, EveryByteDrawsInsideItsCellAndClipsAtTheEdges) {
  const int h = pc::TextHeight("M");
  pc::SetColor(15);
  for (int c = 0; c < 256; ++c) {
    const std::string ch(1, static_cast<char>(c));
    const int w = pc::TextWidth(ch);
    pc::SetFillStyle(pc::kSolidFill, 0);
    pc::Bar(0, 0, 639, 479);
    pc::OutTextXY(200, 200, ch);
    const int ink = Count(15);
    // Cell: the advance wide (a glyph may use the gap column), from the top
    // of the capitals to the lowest descender.
    EXPECT_EQ(Count(15, 200, 200, 200 + std::max(w, 1), 200 + 2 * h), ink) << "byte " << c;
    if (c > ' ' && c < 127) {
      EXPECT_GT(ink, 0) << "byte " << c;
    }
    for (auto [x, y] : {std::pair{-3, -3}, {636, 476}, {-32768, 0}, {32767, 32767}}) {
      pc::OutTextXY(static_cast<std::int16_t>(x), static_cast<std::int16_t>(y), ch);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Fonts, TextStyleTest,
                         ::testing::Values(StyleCase{"BuiltIn1", pc::kDefaultFont, 1},
                                           StyleCase{"BuiltIn3", pc::kDefaultFont, 3},
                                           StyleCase{"Small4", pc::kSmallFont, 4},
                                           StyleCase{"Small8", pc::kSmallFont, 8}),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

TEST_F(FontTest, BuiltInFontScalesEachPixelToASquare) {
  pc::SetColor(15);
  pc::OutTextXY(10, 10, "Kg");
  pc::SetTextStyle(pc::kDefaultFont, pc::kHorizontalDir, 3);
  EXPECT_EQ(pc::TextHeight(""), 24);
  EXPECT_EQ(pc::TextWidth("Kg"), 48);
  pc::OutTextXY(100, 100, "Kg");
  for (int y = 0; y < 24; ++y) {
    for (int x = 0; x < 48; ++x) {
      ASSERT_EQ(device.Pixel(100 + x, 100 + y), device.Pixel(10 + x / 3, 10 + y / 3))
          << x << "," << y;
    }
  }
}

// ---- Fall-back --------------------------------------------------------------

void ExpectBuiltInAtSizeOne() {
  EXPECT_EQ(pc::TextHeight("M"), 8);
  EXPECT_EQ(pc::TextWidth("Mi"), 16);
}

TEST_F(FontTest, MissingSmallFontFallsBackToTheBuiltInFontAtSizeOne) {
  pc::SetTextStyle(pc::kSmallFont, pc::kHorizontalDir, 4);
  ExpectBuiltInAtSizeOne();
  EXPECT_EQ(console->output, "");
}

struct Damage {
  const char* name;
  void (*apply)(std::vector<std::uint8_t>&);
};
std::ostream& operator<<(std::ostream& os, const Damage& d) {
  return os << d.name;
}

class DamagedFontTest : public FontTest, public ::testing::WithParamInterface<Damage> {};

TEST_P(DamagedFontTest, FallsBackToTheBuiltInFontAtSizeOne) {
  auto bytes = BuiltFont();
  ASSERT_TRUE(pc::ParseStrokeFont(bytes)) << "the built font itself must read";
  GetParam().apply(bytes);
  WriteFont(bytes);
  pc::SetTextStyle(pc::kSmallFont, pc::kHorizontalDir, 4);
  ExpectBuiltInAtSizeOne();
  pc::OutTextXY(0, 0, "every glyph still draws");
  EXPECT_EQ(console->output, "");
}

constexpr std::size_t kTable = pc::kStrokeHeaderSize;
constexpr std::size_t kPoints = pc::kStrokeHeaderSize + pc::kStrokeTableSize;

INSTANTIATE_TEST_SUITE_P(
    Damage, DamagedFontTest,
    ::testing::Values(
        Damage{"Empty", [](auto& b) { b.clear(); }},
        Damage{"HeaderOnly", [](auto& b) { b.resize(kTable); }},
        Damage{"TruncatedTable", [](auto& b) { b.resize(kPoints - 1); }},
        Damage{"TruncatedPoints", [](auto& b) { b.resize(b.size() - 2); }},
        Damage{"TrailingByte", [](auto& b) { b.push_back(0); }},
        Damage{"BadMagic", [](auto& b) { b[0] = 'P'; }},
        Damage{"BadVersion", [](auto& b) { b[4] = 2; }},
        Damage{"ZeroDesignSize", [](auto& b) { b[5] = 0; }},
        Damage{"ZeroHeight", [](auto& b) { b[6] = 0; }},
        Damage{"PointCountTooBig", [](auto& b) { b[8] = 0xFF, b[9] = 0xFF; }},
        Damage{"GlyphOffsetPastPoints",
               [](auto& b) { b[kTable + 4 * 'A'] = 0xF0, b[kTable + 4 * 'A' + 1] = 0xFF; }},
        Damage{"GlyphCountPastPoints", [](auto& b) { b[kTable + 4 * 'z' + 2] = 0xFF; }},
        Damage{"GlyphStartsWithoutMove",
               [](auto& b) {
                 const std::size_t first = b[kTable + 4 * 'M'] | (b[kTable + 4 * 'M' + 1] << 8);
                 b[kPoints + 2 * first] &= 0x7F;
               }},
        Damage{"PointBelowTheGlyphBox", [](auto& b) { b[kPoints + 1] = 200; }},
        Damage{"PointFarRight", [](auto& b) { b[kPoints] |= 0x7F; }},
        Damage{"AdvanceTooWide", [](auto& b) { b[kTable + 4 * 'W' + 3] = 250; }},
        Damage{"NotAFontAtAll", [](auto& b) { b.assign(2000, 0x41); }}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

// Random damage never crashes: the file either reads as a valid font or is
// refused (run under the sanitizer preset to see out-of-range reads).
TEST(StrokeFontParse, RandomDamageIsReadSafelyOrRefused) {
  std::ifstream in(std::filesystem::path(KVY_BUILD_DIR) / "LITT.CHR", std::ios::binary);
  const std::vector<std::uint8_t> good{std::istreambuf_iterator<char>(in),
                                       std::istreambuf_iterator<char>()};
  ASSERT_TRUE(pc::ParseStrokeFont(good));
  EXPECT_EQ(pc::EncodeStrokeFont(*pc::ParseStrokeFont(good)), good);
  std::mt19937 rng(12345);
  for (int round = 0; round < 3000; ++round) {
    auto bytes = good;
    const int flips = 1 + static_cast<int>(rng() % 4);
    for (int k = 0; k < flips; ++k) bytes[rng() % bytes.size()] ^= static_cast<std::uint8_t>(rng());
    if (rng() % 8 == 0) bytes.resize(rng() % bytes.size());
    const auto font = pc::ParseStrokeFont(bytes);
    if (!font) continue;
    for (const auto& glyph : font->glyphs) {
      ASSERT_LE(std::size_t{glyph.first} + glyph.count, font->points.size());
    }
  }
}

// ---- A look at the real thing -----------------------------------------------

// Draws `text` at (x, y) in colour `c` and checks that all its ink lies in
// the box from (x, y), `width` wide and `height` high.
::testing::AssertionResult InkStaysIn(const GraphTest& t, std::int16_t x, std::int16_t y,
                                      const char* text, int c, int width, int height) {
  const int x1 = x + width - 1, y1 = y + height - 1;
  const int all = t.Count(c), inside = t.Count(c, x, y, x1, y1);
  pc::SetColor(c);
  pc::OutTextXY(x, y, text);
  const int ink = t.Count(c) - all;
  if (ink == 0) return ::testing::AssertionFailure() << "'" << text << "' drew nothing";
  if (t.Count(c, x, y, x1, y1) - inside != ink) {
    return ::testing::AssertionFailure() << "'" << text << "' inks outside its " << width << "x"
                                         << height << " box at " << x << "," << y;
  }
  return ::testing::AssertionSuccess();
}

// The launcher's texts in the small font, laid out as the screens lay them
// out: every line keeps to its own row, a 24-character caption fits a main
// screen button with its raised shadow, ten list rows TextHeight + 3 apart
// fit the editor's 125-pixel lists without touching, and the bytes without
// a glyph all draw the same box. With KVY_FONT_SAMPLE naming a folder, the
// picture is also written there (font_sample.png at scale 1 and
// font_sample_x2.png at scale 2) for a person to look at.
TEST_F(FontTest, SampleScreenKeepsEveryTextInItsPlace) {
  UseSmallFont();
  const int h = pc::TextHeight("Z");
  const int rows = h + 2;  // the capitals and two rows of descent
  pc::SetFillStyle(pc::kSolidFill, 1);
  pc::Bar(0, 0, 639, 479);
  const char* lines[] = {
      "ABCDEFGHIJKLMNOPQRSTUVWXYZ",
      "abcdefghijklmnopqrstuvwxyz",
      "0123456789 : . , < > [ ] ( ) - + / \\ ! ? ' \" $ ~ _ = # % & * @ ^ { | } `",
      "Exit To Dos   Page Down   Page Up   Edit A Button   Delete A Button",
      "Do you really want to quit this great program",
      "Command Line Parameters   Name Of File   Path Of File",
      "[Drive (C:)]   <Previous>   Directorys   Files   Ok   Cancel",
      "C:\\GAMES\\NAME~1.EXE   kvy20run.bat   Page: 12   10:30 am",
      "The quick brown fox jumps over the lazy dog. Jackdaws love my big sphinx of quartz!",
      "\x01\x7f\x80\xb3\xff <- bytes without a glyph",
  };
  int y = 8;
  for (const char* line : lines) {
    // Each line inside its own row of the sample, h + 6 pixels.
    EXPECT_TRUE(InkStaysIn(*this, 8, static_cast<std::int16_t>(y), line, 15,
                           pc::TextWidth(line) + 1, rows));
    y += h + 6;
  }
  // The bytes without a glyph of their own all draw the one box.
  const int box_y = y - h - 6;
  const int cell = pc::TextWidth("\x01");
  for (int k = 1; k < 5; ++k) {
    for (int dy = 0; dy < rows; ++dy) {
      for (int dx = 0; dx < cell; ++dx) {
        ASSERT_EQ(device.Pixel(8 + k * cell + dx, box_y + dy), device.Pixel(8 + dx, box_y + dy))
            << "byte " << k << " at " << dx << "," << dy;
      }
    }
  }

  // A button as the main screen draws one: 150 wide, a 24-character caption,
  // raised: a black copy 4 pixels down and right of the white one.
  pc::SetFillStyle(pc::kSolidFill, 8);
  pc::Bar(8, 200, 158, 230);
  EXPECT_TRUE(InkStaysIn(*this, 16, 213, "Launch My Favourite Game", 0, 143, 18));
  EXPECT_TRUE(InkStaysIn(*this, 12, 209, "Launch My Favourite Game", 15, 147, 22));
  // A list of ten rows, TextHeight + 3 apart, in a 125-pixel area: no row
  // reaches the next one, the last stays in the area.
  pc::Bar(200, 200, 365, 325);
  const char* list[] = {"..",       "GAMES",        "kvy20.dat",  "README.TXT", "SETUP.EXE",
                        "WORDPROC", "autoexec.bat", "config.sys", "NAME~1.EXT", "ZZTOP.COM"};
  int ry = 202;
  for (const char* row : list) {
    EXPECT_TRUE(InkStaysIn(*this, 204, static_cast<std::int16_t>(ry), row, 15, 161,
                           std::min(h + 3, 325 - ry + 1)));
    ry += h + 3;
  }
  // The built-in font for comparison.
  pc::SetTextStyle(pc::kDefaultFont, pc::kHorizontalDir, 1);
  pc::OutTextXY(8, 350, "Built-in 8x8: ABCDEFGHIJKLMNOPQRSTUVWXYZ abcdefghijklmnopqrstuvwxyz");
  pc::OutTextXY(8, 362, "0123456789 :.,<>[]()-+/\\!?'\"$~_=#%&*@^{|}` \x01\xb3\xff");
  pc::SetTextStyle(pc::kDefaultFont, pc::kHorizontalDir, 2);
  pc::OutTextXY(8, 380, "Size 2: Klonvy Page 1");
  if (const char* folder = std::getenv("KVY_FONT_SAMPLE")) {
    const auto out = std::filesystem::path(folder);
    EXPECT_TRUE(device.WritePng(out / "font_sample.png", 1));
    EXPECT_TRUE(device.WritePng(out / "font_sample_x2.png", 2));
  }
}

}  // namespace
}  // namespace kvytest
