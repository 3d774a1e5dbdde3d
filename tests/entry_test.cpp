// The text entry line: which keys it takes, and that its drawing over itself
// leaves exactly the text it holds.
#include "kit/entry.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "kit/services.h"
#include "kit_fixture.h"
#include "platform/crt.h"

namespace kvytest {
namespace {

constexpr std::int16_t kOriginX = 104, kOriginY = 104;

class EntryLineTest : public KitTest {
 protected:
  void SetUp() override {
    KitTest::SetUp();
    kvy::MouseShow();  // the pointer visible, as in a dialog
    line.OriginX = kOriginX, line.OriginY = kOriginY;
  }

  // The black field the dialog draws behind the line.
  static void DrawBlackField() {
    kvy::FieldBox f;
    f.Left = 100, f.Top = 100, f.Width = 300, f.Height = 20;
    f.TopLeftColour = 0, f.BottomRightColour = 15, f.FillColour = 0;
    kvy::DrawField(f);
  }

  // A dialog opening with `text`: its field, then one plain draw.
  void Open(std::string_view text, int limit) {
    line.Text.Assign(text);
    line.Limit = static_cast<std::int16_t>(limit);
    DrawBlackField();
    kvy::DrawEntryText(line, false);
  }

  // The keys as a dialog's loop takes them: in each pass, one code read and
  // handed over if any waits, then a look at the mouse; until all are taken.
  void Press(std::vector<int> codes) {
    probe.Keys(std::move(codes));
    for (;;) {
      const bool key = pc::KeyAvailable();
      if (key) kvy::HandleEntryKey(line, pc::ReadKeyChar());
      kvy::MouseButtonDown(1);
      if (!key && probe.StepsLeft() == 0) break;
    }
  }
  void Press(std::string_view text) { Press(std::vector<int>(text.begin(), text.end())); }

  // The screen of a fresh field with `text` drawn on it once, in white.
  static Pixels Fresh(std::string_view text) {
    const Pixels keep = Snapshot();
    Paint(kGround);
    DrawBlackField();
    pc::SetColor(15);
    pc::OutTextXY(kOriginX, kOriginY, text);
    const Pixels fresh = Snapshot();
    pc::Screen().pixels = keep;
    return fresh;
  }

  std::uint64_t Generation() const { return pc::Screen().generation; }

  kvy::EntryLine line;
};

TEST_F(EntryLineTest, TypingStopsAtTheLimitAndResumesAfterBackspace) {
  Open("", 5);
  Press("abcde");
  EXPECT_EQ(line.Text.Str(), "abcde");
  const std::uint64_t before = Generation();
  Press("f");
  EXPECT_EQ(line.Text.Str(), "abcde");
  EXPECT_EQ(Generation(), before) << "a dropped key draws nothing";
  Press(std::vector<int>{8});
  Press("z");
  EXPECT_EQ(line.Text.Str(), "abcdz");
  EXPECT_TRUE(ScreenIs(Fresh("abcdz")));
}

// Two letters, Backspace, a third letter: no pixel of the second remains.
class EraseTest : public EntryLineTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(EraseTest, LeavesTheFirstAndThirdLetterOnly) {
  const std::string keys = GetParam();  // first, second, third
  Open("", 40);
  Press(keys.substr(0, 2));
  Press(std::vector<int>{8});
  EXPECT_TRUE(ScreenIs(Fresh(keys.substr(0, 1))));
  Press(keys.substr(2, 1));
  const std::string kept{keys[0], keys[2]};
  EXPECT_EQ(line.Text.Str(), kept);
  EXPECT_TRUE(ScreenIs(Fresh(kept)));
}

// Pairs whose strokes touch or overlap in a proportional font.
INSTANTIATE_TEST_SUITE_P(Letters, EraseTest, ::testing::Values("abc", "AWV", "fTj", "/\\|"));

struct IgnoredCase {
  const char* name;
  std::vector<int> codes;
};
std::ostream& operator<<(std::ostream& os, const IgnoredCase& c) {
  return os << c.name;
}

class IgnoredKeyTest : public EntryLineTest, public ::testing::WithParamInterface<IgnoredCase> {};

TEST_P(IgnoredKeyTest, ChangesAndDrawsNothingAndConsumesTheWholeKey) {
  Open("", 40);
  const std::uint64_t before = Generation();
  Press(GetParam().codes);
  EXPECT_EQ(line.Text.Str(), "");
  EXPECT_EQ(Generation(), before);
  EXPECT_EQ(probe.KeysPending(), 0u);
}

// The scan codes of Up, Left and Delete are the codes of 'H', 'K' and 'S'.
INSTANTIATE_TEST_SUITE_P(Keys, IgnoredKeyTest,
                         ::testing::Values(IgnoredCase{"ArrowUp", {0, 72}},
                                           IgnoredCase{"ArrowLeft", {0, 75}},
                                           IgnoredCase{"Delete", {0, 83}},
                                           IgnoredCase{"BackspaceOnEmpty", {8}},
                                           IgnoredCase{"Enter", {13}}, IgnoredCase{"Escape", {27}},
                                           IgnoredCase{"Tab", {9}}, IgnoredCase{"Del127", {127}},
                                           IgnoredCase{"HighCode", {200}}),
                         [](const auto& p) { return std::string(p.param.name); });

TEST_F(EntryLineTest, StartingTextBeyondTheLimitIsShownWholeAndRefusesKeys) {
  Open("abcdefgh", 4);
  EXPECT_TRUE(ScreenIs(Fresh("abcdefgh")));
  Press("x");
  EXPECT_EQ(line.Text.Str(), "abcdefgh");
  Press(std::vector<int>{8, 8, 8, 8});
  Press("x");
  EXPECT_EQ(line.Text.Str(), "abcd") << "still at the limit";
  Press(std::vector<int>{8});
  Press("x");
  EXPECT_EQ(line.Text.Str(), "abcx");
  EXPECT_TRUE(ScreenIs(Fresh("abcx")));
}

TEST_F(EntryLineTest, DrawsOnlyWhileThePointerIsHidden) {
  Open("ab", 40);
  probe.visibility.clear();
  const std::uint64_t before = Generation();
  Press("c");
  Press(std::vector<int>{8});
  ASSERT_FALSE(probe.visibility.empty());
  EXPECT_FALSE(probe.visibility.front().visible);
  EXPECT_EQ(probe.visibility.front().generation, before) << "hidden before the first drawing";
  EXPECT_TRUE(probe.visibility.back().visible);
  EXPECT_EQ(probe.visibility.back().generation, Generation()) << "shown after the last";
  for (std::size_t i = 0; i + 1 < probe.visibility.size(); ++i) {
    if (!probe.visibility[i].visible) continue;
    EXPECT_EQ(probe.visibility[i + 1].generation, probe.visibility[i].generation)
        << "nothing drawn while shown, after change " << i;
  }
  EXPECT_TRUE(probe.PointerVisible());
}

// The rules the editor's wrapped field shares: Backspace only announces the
// erase, so the caller can draw the last character black before it goes.
TEST(EntryRulesTest, BackspaceLeavesTheTextUntilFinishErase) {
  kvy::CaptionText text("ab");
  EXPECT_EQ(kvy::ApplyEntryKey(text, 40, 8), kvy::EntryEdit::kErasing);
  EXPECT_EQ(text.Str(), "ab");
  kvy::FinishErase(text);
  EXPECT_EQ(text.Str(), "a");
  EXPECT_EQ(kvy::ApplyEntryKey(text, 40, 'q'), kvy::EntryEdit::kAppended);
  EXPECT_EQ(text.Str(), "aq");
  EXPECT_EQ(kvy::ApplyEntryKey(text, 2, 'r'), kvy::EntryEdit::kNone);
  EXPECT_EQ(text.Str(), "aq");
}

}  // namespace
}  // namespace kvytest
