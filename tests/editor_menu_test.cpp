// The Edit A Button command end to end: prompt, picker, editor, and the page
// saved to the data file on Ok only.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "menu/main_loop.h"
#include "menu/main_screen.h"
#include "menu_support.h"

namespace kvytest {
namespace {

class EditCommandTest : public MenuTest {
 protected:
  void SetUp() override {
    MenuTest::SetUp();
    std::filesystem::create_directories(dir.path() / "GAMES");
    std::ofstream(dir.path() / "GAMES" / "CHESS.EXE") << "x";
    data = EmptyData();
    PutEntry(data, 0, 2, "Old", "C:", "OLD.EXE", "-q");
    WriteData(data);
    kvy::OpenStore();
    kvy::LoadPage();
    kvy::CopyCaptions();
  }

  // Edit A Button, the prompt's Ok, then page button 2.
  void OpenEditorOnButton2() {
    Click(kEdit);
    Click(kOk);
    Click(PageButton(2));
  }
  // A press held for six readings and its release.
  void Press(int x, int y) {
    device.Pointer(x, y, pc::kLeftButton, 6);
    device.Pointer(x, y, 0, 3);
  }
  static int RowY(int j) { return 141 + j * (pc::TextHeight("Z") + 3) + 6; }

  Bytes data;
};

TEST_F(EditCommandTest, OkSavesTheBrowsedProgramAndTheNewCaption) {
  OpenEditorOnButton2();
  device.Type("er");
  Idle(8);
  Press(100, RowY(4));  // GAMES, after a, b, c and <Previous>
  Press(250, RowY(0));  // CHESS.EXE
  Press(100, 430);      // Ok
  Idle(4);              // the pass that ends the editor still reads the pointer once
  ThenExit();
  kvy::MainLoop();
  EXPECT_EQ(device.StepsLeft(), 0u);

  PutEntry(data, 0, 2, "Older", "C:\\GAMES", "CHESS.EXE", "-q");
  EXPECT_EQ(Data(), data);  // that entry changed, every other byte as it was
  EXPECT_EQ(kvy::MainControls[8].Caption.View(), "Older");
}

TEST_F(EditCommandTest, CancelSavesNothing) {
  OpenEditorOnButton2();
  device.Type("er");
  Idle(8);
  Press(100, RowY(4));
  Press(520, 430);  // Cancel
  Idle(4);
  ThenExit();
  kvy::MainLoop();
  EXPECT_EQ(device.StepsLeft(), 0u);
  EXPECT_EQ(Data(), data);
  EXPECT_EQ(kvy::PageBuffer.Entries[2].Name.View(), "Old");
}

}  // namespace
}  // namespace kvytest
