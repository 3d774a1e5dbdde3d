/*
 * Lets the user retype the current page's heading in a dialog. Each opening refills the records,
 * draws the window and copies the heading from PageBuffer into a working line. The loop then edits
 * only that line, and Ok alone writes it back, so No leaves the entry as it was.
 */
#include "menu/heading_dialog.h"

#include "kit/press.h"
#include "kit/services.h"
#include "platform/crt.h"
#include "store/store.h"

namespace kvy {

WindowRec HeadingWindow;
ButtonRec HeadingOkButton;
ButtonRec HeadingNoButton;
LabelRec HeadingPrompt;
FieldBox HeadingField;
EntryLine HeadingEntry;

void InitHeadingDialog() {
  HeadingWindow = WindowRec{175, 165, 290, 150, 5, 20, 15, 0, 8, 4, 0, 15, {}};
  HeadingWindow.Caption.Assign("Editing Page Heading");
  HeadingOkButton = RestingButton(195, 265, 100, 30, "Ok");
  HeadingNoButton = RestingButton(345, 265, 100, 30, "No");
  HeadingPrompt = WhiteLabel(190, 200, 8, "Type in the name for the heading of this page.");
  // Fill colour 0 matters: Backspace erases by drawing the character in colour 0. The text starts
  // 5 pixels in from the box's corner.
  HeadingField = FieldBox{195, 225, 250, 25, 0, 15, 0};
  HeadingEntry.OriginX = 200;
  HeadingEntry.OriginY = 230;
  HeadingEntry.Limit = 40;
}

void DrawHeadingDialog() {
  MouseHide();
  DrawWindow(HeadingWindow);
  DrawField(HeadingField);
  DrawButton(HeadingOkButton);
  DrawButton(HeadingNoButton);
  RaisedText = 0;
  DrawLabel(HeadingPrompt);
  RaisedText = 1;
  MouseShow();
}

void RunHeadingDialog(std::uint8_t& result) {
  InitHeadingDialog();
  DrawHeadingDialog();
  ButtonEntry& heading = PageBuffer.Entries[kHeadingEntry];
  HeadingEntry.Text.Assign(heading.Name);
  DrawEntryText(HeadingEntry, false);

  for (;;) {
    // At most one key is handled per pass, before the mouse is looked at; after a code 0 the
    // handler reads the second code itself.
    if (pc::KeyAvailable()) HandleEntryKey(HeadingEntry, pc::ReadKeyChar());
    if (!MouseButtonDown(1)) continue;
    const std::int16_t x = MouseQuery(1);
    const std::int16_t y = MouseQuery(2);
    if (InsideButton(HeadingOkButton, x, y) && PressCycle(HeadingOkButton, 0)) {
      heading.Name.Assign(HeadingEntry.Text);  // cut to the heading's 40
      result = 1;
      return;
    }
    if (InsideButton(HeadingNoButton, x, y) && PressCycle(HeadingNoButton, 0)) {
      result = 0;
      return;
    }
  }
}

}  // namespace kvy
