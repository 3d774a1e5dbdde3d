// The message dialogs: fill the records, draw them, run the one- or
// two-button loop.
#include "menu/dialogs.h"

#include <span>

#include "kit/press.h"
#include "kit/services.h"
#include "store/store.h"

namespace kvy {

WindowRec AboutWindow;
ButtonRec AboutOkButton;
LabelRec AboutLabels[5];

WindowRec ExitWindow;
ButtonRec ExitButtons[2];
LabelRec ExitLabels[2];

WindowRec DeletePromptWindow;
ButtonRec DeletePromptOkButton;
LabelRec DeletePromptLabels[2];

WindowRec DeleteConfirmWindow;
ButtonRec DeleteYesButton;
ButtonRec DeleteNoButton;
LabelRec DeleteConfirmLabels[2];

WindowRec EditPromptWindow;
ButtonRec EditPromptOkButton;
LabelRec EditPromptLabels[2];

namespace {

// The three small dialogs share one window rectangle and button row.
constexpr std::int16_t kSmallLeft = 175, kSmallTop = 165, kSmallWidth = 290, kSmallHeight = 150;
// Buttons are 30 high, so they end at y 295, above the window's inner frame at 310 (165 + 150 -
// 5).
constexpr std::int16_t kButtonRow = 265;
constexpr std::int16_t kLabelLeft = 190, kFirstLabelTop = 200, kSecondLabelTop = 220;

// The values after the size are positional: bevel 5, title bar height 20, light 15, dark 0, face
// 8, title bar colour 4, shadow 0, text 15. Reordering the fields of WindowRec would silently
// change them.
WindowRec DialogWindow(std::int16_t left, std::int16_t top, std::int16_t width, std::int16_t height,
                       std::string_view title) {
  WindowRec w{left, top, width, height, 5, 20, 15, 0, 8, 4, 0, 15, {}};
  w.Caption.Assign(title);
  return w;
}

WindowRec SmallWindow(std::string_view title) {
  return DialogWindow(kSmallLeft, kSmallTop, kSmallWidth, kSmallHeight, title);
}

// Window, buttons in the order given, then the labels flat.
void DrawDialog(const WindowRec& window, std::span<const ButtonRec* const> buttons,
                std::span<const LabelRec> labels) {
  // The pointer stays hidden for the whole drawing, because the widget procedures do not hide it
  // themselves.
  MouseHide();
  DrawWindow(window);
  for (const ButtonRec* b : buttons) DrawButton(*b);
  // RaisedText is shared by all drawing, so it is lowered only after the window and buttons have
  // their raised captions, and set back to 1 so that later windows and buttons are raised again.
  RaisedText = 0;
  for (const LabelRec& l : labels) DrawLabel(l);
  RaisedText = 1;
  MouseShow();
}

// Polls until `button` has been pressed and released inside it.
void RunOneButton(ButtonRec& button) {
  for (;;) {
    // This tests the button's state, not the moment it goes down: a pointer dragged onto the
    // button while held also starts the cycle.
    if (!MouseButtonDown(1)) continue;
    const std::int16_t x = MouseQuery(1);
    const std::int16_t y = MouseQuery(2);
    // PressCycle runs only for a point inside the button. If the release falls outside, it returns
    // false with the button already redrawn at rest, and polling goes on.
    if (InsideButton(button, x, y) && PressCycle(button, 0)) return;
  }
}

// Polls until "Yes" or "No" has been clicked; the press point is tested
// against Yes first, then No. Gives 1 for Yes, 0 for No.
std::uint8_t RunYesNo(ButtonRec& yes, ButtonRec& no) {
  for (;;) {
    if (!MouseButtonDown(1)) continue;
    const std::int16_t x = MouseQuery(1);
    const std::int16_t y = MouseQuery(2);
    if (InsideButton(yes, x, y) && PressCycle(yes, 0)) return 1;
    // Also reached when Yes was pressed but released elsewhere. x and y still hold the press
    // point, and since Yes covers x 195-295 and No 345-445, this test then fails and the loop
    // polls again.
    if (InsideButton(no, x, y) && PressCycle(no, 0)) return 0;
  }
}

void InitAboutBox() {
  AboutWindow = DialogWindow(120, 140, 400, 200, "About Klonvy v2.21");
  AboutOkButton = RestingButton(270, 290, 100, 30, "Ok");
  for (int i = 0; i < 5; ++i) {
    // Rows are 20 apart, from y 180 for the first line to 260 for the fifth, which leaves room
    // above the button at 290.
    AboutLabels[i] = WhiteLabel(135, static_cast<std::int16_t>(180 + 20 * i), 8, kAboutLines[i]);
  }
}

void InitExitConfirm() {
  ExitWindow = SmallWindow("Exiting To Dos");
  ExitButtons[0] = RestingButton(195, kButtonRow, 100, 30, "Yes");
  ExitButtons[1] = RestingButton(345, kButtonRow, 100, 30, "No");
  ExitLabels[0] =
      WhiteLabel(kLabelLeft, kFirstLabelTop, 8, "Do you really want to quit this great program");
  ExitLabels[1] = WhiteLabel(kLabelLeft, kSecondLabelTop, 8, "and go to DOS?");
}

void InitDeletePrompt() {
  DeletePromptWindow = SmallWindow("Deleting A Button");
  DeletePromptOkButton = RestingButton(270, kButtonRow, 100, 30, "Ok");
  DeletePromptLabels[0] =
      WhiteLabel(kLabelLeft, kFirstLabelTop, 8, "Please select a button to delete by clicking");
  DeletePromptLabels[1] = WhiteLabel(kLabelLeft, kSecondLabelTop, 8, "on the desired button.");
}

void InitDeleteConfirm() {
  DeleteConfirmWindow = SmallWindow("Deleteing A Button");
  DeleteYesButton = RestingButton(195, kButtonRow, 100, 30, "Yes");
  DeleteNoButton = RestingButton(345, kButtonRow, 100, 30, "No");
  DeleteConfirmLabels[0] =
      WhiteLabel(kLabelLeft, kFirstLabelTop, 8, "Do you really want to delete this button");
  // Left empty here because the text depends on the entry; ConfirmDelete fills it in before
  // drawing.
  DeleteConfirmLabels[1] = WhiteLabel(kLabelLeft, kSecondLabelTop, 8, {});
}

void InitEditPrompt() {
  EditPromptWindow = SmallWindow("Editing A Button");
  EditPromptOkButton = RestingButton(270, kButtonRow, 100, 30, "Ok");
  EditPromptLabels[0] =
      WhiteLabel(kLabelLeft, kFirstLabelTop, 8, "Please select a button to edit by clicking");
  EditPromptLabels[1] = WhiteLabel(kLabelLeft, kSecondLabelTop, 8, "on the desired button.");
}

}  // namespace

void RunAboutBox() {
  InitAboutBox();
  const ButtonRec* buttons[] = {&AboutOkButton};
  DrawDialog(AboutWindow, buttons, AboutLabels);
  RunOneButton(AboutOkButton);
}

void ConfirmExit(std::uint8_t& result) {
  InitExitConfirm();
  // Pointers, so that the records drawn are the same ones the loop then presses and recolours.
  const ButtonRec* buttons[] = {&ExitButtons[0], &ExitButtons[1]};
  DrawDialog(ExitWindow, buttons, ExitLabels);
  result = RunYesNo(ExitButtons[0], ExitButtons[1]);
}

void PromptDelete() {
  InitDeletePrompt();
  const ButtonRec* buttons[] = {&DeletePromptOkButton};
  DrawDialog(DeletePromptWindow, buttons, DeletePromptLabels);
  RunOneButton(DeletePromptOkButton);
}

void ConfirmDelete(std::uint8_t& result, int index) {
  InitDeleteConfirm();
  // Must follow InitDeleteConfirm, which replaces the whole label and would wipe the text. An
  // entry named CHESS gives "named <CHESS>".
  CaptionText& named = DeleteConfirmLabels[1].Caption;
  named.Assign("named <");
  for (char c : PageBuffer.Entries[index].Name.View()) named.Append(c);
  named.Append('>');
  const ButtonRec* buttons[] = {&DeleteYesButton, &DeleteNoButton};
  DrawDialog(DeleteConfirmWindow, buttons, DeleteConfirmLabels);
  // The caller's result is written only once a button has been clicked; the entry itself is just
  // read for its name.
  result = RunYesNo(DeleteYesButton, DeleteNoButton);
}

void PromptEdit() {
  InitEditPrompt();
  const ButtonRec* buttons[] = {&EditPromptOkButton};
  DrawDialog(EditPromptWindow, buttons, EditPromptLabels);
  RunOneButton(EditPromptOkButton);
}

}  // namespace kvy
