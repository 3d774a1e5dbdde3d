/*
 * Polls the mouse over the main menu and turns a completed click on a control into one command.
 * The control's index in MainControls selects the command, which works on CurrentPage or
 * PageBuffer and repaints what changed. Edits are saved only after a dialog reports 1. Two
 * outcomes end the polling: a confirmed exit, or a page button whose entry has a file name, which
 * also fills in the launch variables.
 */
#include "menu/main_loop.h"

#include <cstdint>

#include "editor/editor.h"
#include "kit/press.h"
#include "kit/services.h"
#include "menu/dialogs.h"
#include "menu/heading_dialog.h"
#include "menu/main_screen.h"
#include "menu/picker.h"
#include "store/store.h"

namespace kvy {

std::uint8_t LaunchRequested = 0;
std::uint8_t LaunchIndex = 0;

namespace {

enum Control : int {
  kAbout = 0,
  kEdit = 1,
  kDelete = 2,
  kPageDown = 3,
  kExit = 4,
  kPageUp = 5,
};

void EditCommand() {
  PromptEdit();
  DrawMainScreen();
  const std::uint8_t index = PickButton();
  std::uint8_t result = 0;
  RunButtonEditor(PageBuffer.Entries[index], result);
  CopyCaptions();
  DrawMainScreen();
  if (result == 1) SavePage();
}

void DeleteCommand() {
  PromptDelete();
  DrawMainScreen();
  const std::uint8_t index = PickButton();
  std::uint8_t result = 0;
  ConfirmDelete(result, index);
  if (result == 1) {
    ClearEntry(index);
    CopyCaptions();
    DrawMainScreen();
    SavePage();
  } else {
    DrawMainScreen();
  }
}

void HeadingCommand() {
  std::uint8_t result = 0;
  RunHeadingDialog(result);
  CopyCaptions();
  DrawMainScreen();
  if (result == 1) SavePage();
}

// Carries out the command of control `i` after a completed click on it.
void RunCommand(int i, bool& menu_done) {
  switch (i) {
    case kAbout:
      RunAboutBox();
      DrawMainScreen();
      break;
    case kEdit:
      EditCommand();
      break;
    case kDelete:
      DeleteCommand();
      break;
    case kPageDown:
      // On page 0 the number stays put and the same page is simply loaded and drawn again.
      if (CurrentPage > 0) --CurrentPage;
      ShowPage();
      break;
    case kExit: {
      std::uint8_t result = 0;
      ConfirmExit(result);
      if (result == 1) menu_done = true;
      DrawMainScreen();
      break;
    }
    case kPageUp:
      if (CurrentPage < kPageCount - 1) ++CurrentPage;
      ShowPage();
      break;
    case kHeadingControl:
      HeadingCommand();
      break;
    default: {
      // Control 6 gives entry 0 and control 25 gives entry 19; 26 has its own case above. A button
      // without a file name does nothing.
      const int k = i - kFirstPageControl;
      if (PageBuffer.Entries[k].FileName.length != 0) {
        menu_done = true;
        LaunchIndex = static_cast<std::uint8_t>(k);
        LaunchRequested = 1;
      }
      break;
    }
  }
}

}  // namespace

void ShowPage() {
  // Builds the page label from CurrentPage but also empties the captions, so CopyCaptions must
  // follow it, and must follow LoadPage too.
  InitMainScreen();
  MouseHide();
  LoadPage();
  CopyCaptions();
  RedrawStatusLabel(PageLabel);
  for (int i = kFirstPageControl; i < kMainControlCount; ++i) DrawButton(MainControls[i]);
  MouseShow();
}

void MainLoop() {
  bool menu_done = false;
  DrawMainScreen();
  while (!menu_done) {
    UpdateClock();
    FlushKeys();
    if (!MouseButtonDown(1)) continue;
    const std::int16_t x = MouseQuery(1);
    const std::int16_t y = MouseQuery(2);
    // Every control is tested with the same point; none overlap, so at most
    // one reacts.
    for (int i = 0; i < kMainControlCount; ++i) {
      if (InsideButton(MainControls[i], x, y) && PressCycle(MainControls[i], 0)) {
        RunCommand(i, menu_done);
      }
    }
  }
}

}  // namespace kvy
