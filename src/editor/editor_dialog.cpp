// The "Editing A Button" dialog: its records, its drawing, the typed caption
// and parameters, the file-name and path displays, the loop and the commit.
#include "editor/editor_dialog.h"

#include <string_view>

#include "kit/press.h"
#include "kit/services.h"
#include "platform/crt.h"
#include "platform/graph.h"

namespace kvy {

// Polls one modal dialog from opening to commit. OpenButtonEditor copies the entry into an
// EditorState and paints everything, EditorPass then repeats until Ok or Cancel sets Done, and
// CommitEditor copies the state back. In a pass a press first settles the focus, then the focused
// zone alone takes a key or a list click, and list clicks go on to the file browser. All geometry
// sits in the shared records below, so InitEditorControls must run before any drawing or hit test,
// the browser's list drawing included.
EditorControlRecords EditorControls;

namespace {

// The text starts five pixels inside ParamsField, whose corner is at 320, 70; if the field moves,
// these must move with it.
constexpr std::int16_t kParamsX = 325;
constexpr std::int16_t kParamsY = 75;
constexpr std::int16_t kParamsRowGap = 15;
constexpr int kDirPagePauseMs = 40;

FieldBox TextField(std::int16_t left, std::int16_t top, std::int16_t width, std::int16_t height,
                   std::int16_t fill) {
  return {left, top, width, height, 0, 15, fill};
}

// Row k (1-5) of the parameters: the row that holds character `length`.
int ParamsRowOf(int length) {
  // A length of 26 gives row 1, 27 gives row 2, and the limit of 127 gives 126 / 26 + 1 = 5. Empty
  // text has no row, so DrawParamsText returns before asking.
  return (length - 1) / kParamsRowLength + 1;
}

void TypeCaption(EditorState& state) {
  // Testing first means a key is asked for only when one is waiting, so the mouse goes on being
  // polled. At most one key is taken per pass.
  if (!pc::KeyAvailable()) return;
  HandleEntryKey(state.Caption, pc::ReadKeyChar());
}

void TypeParams(EditorState& state) {
  if (!pc::KeyAvailable()) return;
  switch (ApplyEntryKey(state.Parameters, kParamsLimit, pc::ReadKeyChar())) {
    case EntryEdit::kAppended:
      DrawParamsText(state, false);
      break;
    case EntryEdit::kErasing:
      // The character must still be in the text while it is painted over, because DrawParamsText
      // finds its place from the current length. Only then does FinishErase drop it, and the rest
      // is drawn again.
      DrawParamsText(state, true);
      FinishErase(state.Parameters);
      DrawParamsText(state, false);
      break;
    case EntryEdit::kNone:
      break;
  }
}

// The click at the press, the wait for the release, the click at the
// release; then the release row in `field`, or -1.
int ReleaseRow(const FieldBox& field) {
  ClickSound();
  // Everything else in the dialog waits here until the button is up. The position is read
  // afterwards, so sliding to another row before letting go picks that row, and letting go outside
  // the field picks nothing.
  while (MouseButtonDown(1)) {
  }
  ClickSound();
  const std::int16_t x = MouseQuery(1);
  const std::int16_t y = MouseQuery(2);
  if (!InsideField(field, x, y)) return -1;
  return RowAt(y);
}

void PressDirList(EditorState& state) {
  EditorControlRecords& c = EditorControls;
  FileBrowser& browser = state.Browser;
  const std::int16_t x = MouseQuery(1);
  const std::int16_t y = MouseQuery(2);
  // The position is the one at the press, read once for all three tests. The buttons cover y 270
  // to 290 and the list 140 to 265, so one press never both turns a page and opens an entry.
  if (InsideButton(c.DirMinusButton, x, y) && PressCycle(c.DirMinusButton, kDirPagePauseMs)) {
    PageBack(browser, BrowserList::kDirs);
  }
  if (InsideButton(c.DirPlusButton, x, y) && PressCycle(c.DirPlusButton, kDirPagePauseMs)) {
    PageForward(browser, BrowserList::kDirs);
  }
  if (!InsideField(c.DirListField, x, y)) return;
  const int row = ReleaseRow(c.DirListField);
  // The row counts from the top of the shown page. With DirTop 10 and 13 entries, rows 0 to 2 are
  // entries 10 to 12, and a release on the blank rows below is ignored.
  if (row < 0 || browser.DirTop + row >= browser.DirCount) return;
  OpenDirEntry(browser, static_cast<std::int16_t>(browser.DirTop + row));
  MouseHide();
  // DrawPathText only writes characters, so the box is painted first to clear the path shown
  // before.
  DrawField(c.PathField);
  MouseShow();
  DrawPathText(state);
}

void PressFileList(EditorState& state) {
  EditorControlRecords& c = EditorControls;
  FileBrowser& browser = state.Browser;
  const std::int16_t x = MouseQuery(1);
  const std::int16_t y = MouseQuery(2);
  if (InsideButton(c.FileMinusButton, x, y) && PressCycle(c.FileMinusButton, 0)) {
    PageBack(browser, BrowserList::kFiles);
  }
  if (InsideButton(c.FilePlusButton, x, y) && PressCycle(c.FilePlusButton, 0)) {
    PageForward(browser, BrowserList::kFiles);
  }
  if (!InsideField(c.FileListField, x, y)) return;
  const int row = ReleaseRow(c.FileListField);
  if (row < 0 || browser.FileTop + row >= browser.FileCount) return;
  // Only the working copy changes; the entry keeps its old file name until CommitEditor runs.
  state.FileName.Assign(browser.FileList[browser.FileTop + row].View());
  MouseHide();
  DrawField(c.FileNameField);
  MouseShow();
  DrawFileNameText(state);
}

// One pass of the loop: the mouse first, then the zone that has the focus.
void EditorPass(EditorState& state, std::uint8_t& result) {
  EditorControlRecords& c = EditorControls;
  if (MouseButtonDown(1)) {
    const std::int16_t x = MouseQuery(1);
    const std::int16_t y = MouseQuery(2);
    for (std::uint8_t zone = 0; zone < 4; ++zone) {
      // The zones do not overlap, so one at most matches, and a press outside them all leaves the
      // focus alone. The index is stored as the focus, which ties the order of FocusZones to
      // EditorFocus.
      if (!InsideZone(c.FocusZones[zone], x, y)) continue;
      if (zone != state.Focus) ClickSound();
      state.Focus = zone;
    }
    if (InsideButton(c.EditorOkButton, x, y) && PressCycle(c.EditorOkButton, 0)) {
      // Done is tested only between passes, so the focus switch below still runs once more in this
      // pass.
      state.Done = true;
      result = 1;
    }
    if (InsideButton(c.EditorCancelButton, x, y) && PressCycle(c.EditorCancelButton, 0)) {
      state.Done = true;
      result = 0;
    }
  }
  switch (state.Focus) {
    case kFocusCaption:
      TypeCaption(state);
      break;
    case kFocusParams:
      TypeParams(state);
      break;
    case kFocusDirs:
      if (MouseButtonDown(1)) PressDirList(state);
      break;
    case kFocusFiles:
      if (MouseButtonDown(1)) PressFileList(state);
      break;
    default:
      break;
  }
}

}  // namespace

bool InsideZone(const ZoneRect& zone, std::int16_t x, std::int16_t y) {
  return zone.Left <= x && x <= zone.Left + zone.Width && zone.Top <= y &&
         y <= zone.Top + zone.Height;
}

bool InsideField(const FieldBox& box, std::int16_t x, std::int16_t y) {
  return box.Left <= x && x <= box.Left + box.Width && box.Top <= y && y <= box.Top + box.Height;
}

void InitEditorControls() {
  EditorControlRecords& c = EditorControls;
  // Starting from a fresh record gives the members not set below their defaults at every opening.
  c.EditorWindow = WindowRec{};
  c.EditorWindow.Left = 45;
  c.EditorWindow.Top = 15;
  c.EditorWindow.Width = 550;
  c.EditorWindow.Height = 450;
  c.EditorWindow.Bevel = 5;
  c.EditorWindow.TitleBarHeight = 20;
  c.EditorWindow.LightColour = 15;
  c.EditorWindow.DarkColour = 0;
  c.EditorWindow.FaceColour = 8;
  c.EditorWindow.TitleBarColour = 4;
  c.EditorWindow.ShadowColour = 0;
  c.EditorWindow.TextColour = 15;
  c.EditorWindow.Caption.Assign("Editing A Button");

  c.CaptionField = TextField(65, 70, 153, 25, 0);
  c.CaptionLabel = WhiteLabel(68, 55, 8, "Button Name");
  c.ParamsField = TextField(320, 70, 165, 85, 0);
  c.ParamsLabel = WhiteLabel(323, 55, 8, "Command Line Parameters");
  c.DirListField = TextField(65, 140, 100, 125, 8);
  c.DirListLabel = WhiteLabel(68, 125, 8, "Directorys");
  c.DirMinusButton = RestingButton(65, 270, 20, 20, "-");
  c.DirPlusButton = RestingButton(90, 270, 20, 20, "+");
  c.FileListField = TextField(205, 140, 100, 125, 8);
  c.FileListLabel = WhiteLabel(208, 125, 8, "Files");
  c.FileMinusButton = RestingButton(205, 270, 20, 20, "-");
  c.FilePlusButton = RestingButton(230, 270, 20, 20, "+");
  c.FileNameField = TextField(65, 325, 82, 25, 0);
  c.FileNameLabel = WhiteLabel(68, 310, 8, "Name Of File");
  c.PathField = TextField(65, 375, 413, 25, 0);
  c.PathLabel = WhiteLabel(68, 360, 8, "Path Of File");
  c.EditorOkButton = RestingButton(65, 415, 100, 30, "Ok");
  c.EditorCancelButton = RestingButton(475, 415, 100, 30, "Cancel");

  // Each zone starts one pixel left of and above its label and ends on the far edge of its last
  // control. The caption zone runs to x 64 + 154 = 218, the same as its field's 65 + 153; the list
  // zones run to y 124 + 166 = 290, the bottom of the paging buttons. The numbers are separate
  // constants, so a moved control needs its zone moved too.
  c.FocusZones[kFocusCaption] = {64, 54, 154, 41};
  c.FocusZones[kFocusParams] = {319, 54, 166, 101};
  c.FocusZones[kFocusDirs] = {64, 124, 101, 166};
  c.FocusZones[kFocusFiles] = {204, 124, 101, 166};
}

void DrawEditorDialog() {
  InitEditorControls();
  const EditorControlRecords& c = EditorControls;
  MouseHide();
  // The window goes first because it lies under every other control and would paint over them.
  DrawWindow(c.EditorWindow);
  DrawField(c.CaptionField);
  DrawLabel(c.CaptionLabel);
  DrawField(c.ParamsField);
  DrawLabel(c.ParamsLabel);
  DrawField(c.DirListField);
  DrawLabel(c.DirListLabel);
  DrawButton(c.DirMinusButton);
  DrawButton(c.DirPlusButton);
  DrawField(c.FileListField);
  DrawLabel(c.FileListLabel);
  DrawButton(c.FileMinusButton);
  DrawButton(c.FilePlusButton);
  DrawField(c.FileNameField);
  DrawLabel(c.FileNameLabel);
  DrawField(c.PathField);
  DrawLabel(c.PathLabel);
  DrawButton(c.EditorOkButton);
  DrawButton(c.EditorCancelButton);
  MouseShow();
}

void DrawCaptionText(const EditorState& state, bool erase) {
  DrawEntryText(state.Caption, erase);
}

void DrawParamsText(const EditorState& state, bool erase) {
  const std::string_view text = state.Parameters.View();
  const int length = static_cast<int>(text.size());
  if (length == 0) return;
  const int last_row = ParamsRowOf(length);
  // For 30 characters the last row is 2 and row_start is 26, so the erased character is number 29
  // counting from 0. It stands after the three characters 26 to 28, at y 90.
  const std::size_t row_start = static_cast<std::size_t>(last_row - 1) * kParamsRowLength;
  const auto row_y = [](int row) {
    return static_cast<std::int16_t>(kParamsY + kParamsRowGap * (row - 1));
  };
  MouseHide();
  if (erase) {
    // Colour 0 is the fill given to ParamsField, so drawing the character in it makes it vanish.
    // The two must stay the same.
    pc::SetColor(0);
    const std::string_view before = text.substr(row_start, length - 1 - row_start);
    // The offset is measured from the text before it, so it holds whatever width the characters
    // have.
    pc::OutTextXY(static_cast<std::int16_t>(kParamsX + pc::TextWidth(before)), row_y(last_row),
                  text.substr(length - 1, 1));
  } else {
    pc::SetColor(15);
    for (int row = 1; row <= last_row; ++row) {
      const std::size_t start = static_cast<std::size_t>(row - 1) * kParamsRowLength;
      pc::OutTextXY(kParamsX, row_y(row), text.substr(start, kParamsRowLength));
    }
  }
  MouseShow();
}

void DrawFileNameText(const EditorState& state) {
  MouseHide();
  pc::SetColor(15);
  pc::OutTextXY(70, 330, state.FileName.View());
  MouseShow();
}

void DrawPathText(const EditorState& state) {
  MouseHide();
  pc::SetColor(15);
  pc::OutTextXY(70, 380, state.Browser.BrowsePath.View());
  MouseShow();
}

void OpenButtonEditor(EditorState& state, const ButtonEntry& entry) {
  state.Caption.Text.Assign(entry.Name.View());
  state.Caption.OriginX = 70;
  state.Caption.OriginY = 75;
  state.Caption.Limit = kCaptionLimit;
  FileBrowser& browser = state.Browser;
  // The path carries no closing backslash, because the browser's search patterns bring their own:
  // "c:" is searched as "c:\*.*".
  browser.BrowsePath.Assign(entry.Directory.Empty() ? std::string_view("c:")
                                                    : entry.Directory.View());
  state.FileName.Assign(entry.FileName.View());
  state.Parameters.Assign(entry.Parameters.View());

  // The order matters from here. Drawing the dialog fills the records that the list drawing reads,
  // and it must come before the lists and texts or it would cover them. The probe comes before
  // BuildDirList, which lists the drives it found.
  DrawEditorDialog();
  ProbeDrives(browser);
  BuildDirList(browser);
  BuildFileList(browser);
  browser.DirTop = 0;
  browser.FileTop = 0;
  DrawDirList(browser, 0);
  DrawFileList(browser, 0);
  DrawCaptionText(state, false);
  DrawParamsText(state, false);
  DrawFileNameText(state);
  DrawPathText(state);
  state.Focus = kFocusCaption;
  state.Done = false;
}

// There is no time limit and no other way out. The pass that sets Done also sets `result`, so the
// caller need not give it a value beforehand.
void RunEditorLoop(EditorState& state, std::uint8_t& result) {
  while (!state.Done) EditorPass(state, result);
}

void CommitEditor(const EditorState& state, ButtonEntry& entry, std::uint8_t result) {
  if (result != 1) return;
  entry.Name.Assign(state.Caption.Text.View());
  // The folder on show at Ok is what gets stored, and the next opening of this entry starts
  // browsing from it.
  entry.Directory.Assign(state.Browser.BrowsePath.View());
  entry.FileName.Assign(state.FileName.View());
  entry.Parameters.Assign(state.Parameters.View());
}

}  // namespace kvy
