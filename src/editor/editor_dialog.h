// The button editor's records, working state and the steps of one run, apart
// from RunButtonEditor itself (editor.h), so tests and the benchmark can reach
// them one by one.
#pragma once

#include <cstdint>

#include "editor/file_browser.h"
#include "kit/entry.h"
#include "kit/widgets.h"
#include "store/store.h"

namespace kvy {

// A focus zone: one editable area with its label (and a list's paging
// buttons). Edges are inside.
struct ZoneRect {
  std::int16_t Left = 0, Top = 0, Width = 0, Height = 0;
};

enum EditorFocus : std::uint8_t {
  kFocusCaption = 0,
  kFocusParams = 1,
  kFocusDirs = 2,
  kFocusFiles = 3
};

struct EditorControlRecords {
  WindowRec EditorWindow;
  FieldBox CaptionField;
  LabelRec CaptionLabel;
  FieldBox ParamsField;
  LabelRec ParamsLabel;
  FieldBox DirListField;
  LabelRec DirListLabel;
  ButtonRec DirMinusButton;
  ButtonRec DirPlusButton;
  FieldBox FileListField;
  LabelRec FileListLabel;
  ButtonRec FileMinusButton;
  ButtonRec FilePlusButton;
  FieldBox FileNameField;
  LabelRec FileNameLabel;
  FieldBox PathField;
  LabelRec PathLabel;
  ButtonRec EditorOkButton;
  ButtonRec EditorCancelButton;
  ZoneRect FocusZones[4];
};

// Refilled from constants at every opening; the press cycles change the
// button colours only while a button is held.
extern EditorControlRecords EditorControls;

inline constexpr int kCaptionLimit = 24;
inline constexpr int kParamsLimit = 127;
inline constexpr int kParamsRowLength = 26;

// One run of the dialog; created when it opens and gone when it returns.
struct EditorState {
  EntryLine Caption;  // origin 70, 75, limit 24
  CaptionText FileName;
  CaptionText Parameters;
  std::uint8_t Focus = kFocusCaption;
  bool Done = false;
  FileBrowser Browser;
};

void InitEditorControls();
// InitEditorControls, then every record in order, labels raised.
void DrawEditorDialog();

void DrawCaptionText(const EditorState& state, bool erase);
// Up to five rows of 26 characters at x 325, y 75, 90, 105, 120 and 135.
void DrawParamsText(const EditorState& state, bool erase);
void DrawFileNameText(const EditorState& state);
void DrawPathText(const EditorState& state);

// Opening: working copies from `entry` ("c:" for an empty folder), the
// dialog, the drive probe, both lists built and drawn, the texts drawn.
void OpenButtonEditor(EditorState& state, const ButtonEntry& entry);
// Polls until Ok or Cancel ends the dialog; `result` 1 for Ok, 0 for Cancel.
void RunEditorLoop(EditorState& state, std::uint8_t& result);
// Ok: the working copies into `entry`, each cut to its field's capacity.
// Cancel: `entry` is not touched.
void CommitEditor(const EditorState& state, ButtonEntry& entry, std::uint8_t result);

// Edges included, signed 16-bit.
bool InsideZone(const ZoneRect& zone, std::int16_t x, std::int16_t y);
bool InsideField(const FieldBox& box, std::int16_t x, std::int16_t y);

}  // namespace kvy
