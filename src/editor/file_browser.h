// The drive, folder and file lists of the button editor: a current folder,
// BrowsePath, a folder list (the drives, a step up, the sub-folders) and a
// file list (the runnable files of BrowsePath). Each list shows ten rows at a
// time and pages by ten. Everything works through the DOS directory search.
//
// The lists are fixed arrays held by the editor for the life of the dialog:
// nothing here allocates, and a list is always cleared, rebuilt and drawn
// whole.
#pragma once

#include <cstdint>

#include "kit/widgets.h"
#include "platform/counted_string.h"

namespace kvy {

// One list entry: a DOS name as the search gives it, "[Drive (D)]" or
// "<Previous>".
using ListName = pc::CountedString<12>;
inline constexpr int ListCapacity = 400;

// The longest folder a button can store; browsing never goes deeper.
inline constexpr int kMaxBrowsePath = 67;

struct FileBrowser {
  CaptionText BrowsePath;      // "D:" for a root, "D:\GAMES\CHESS" below it
  char DriveLetters[26] = {};  // lower case, alphabetical
  std::uint8_t DriveCount = 0;
  ListName DirList[ListCapacity];
  std::int16_t DirCount = 0;
  std::int16_t DirTop = 0;
  ListName FileList[ListCapacity];
  std::int16_t FileCount = 0;
  std::int16_t FileTop = 0;
};

enum class BrowserList { kDirs, kFiles };

// a and b always, then every further letter whose root search finds anything.
void ProbeDrives(FileBrowser& browser);
void ClearDirList(FileBrowser& browser);
void ClearFileList(FileBrowser& browser);
// Rebuild a list for BrowsePath and sort it; draw nothing, keep the top rows.
// Neither list stores more than ListCapacity entries: later finds are dropped.
void BuildDirList(FileBrowser& browser);
void BuildFileList(FileBrowser& browser);
// Ascending byte order; the folder list keeps its drive entries and
// "<Previous>" in front.
void SortDirList(FileBrowser& browser);
void SortFileList(FileBrowser& browser);
// Clear the list's field and draw up to ten entries from `first`.
void DrawDirList(const FileBrowser& browser, std::int16_t first);
void DrawFileList(const FileBrowser& browser, std::int16_t first);
// Move one list's first row by ten, within bounds, and redraw it.
void PageBack(FileBrowser& browser, BrowserList list);
void PageForward(FileBrowser& browser, BrowserList list);
// Acts on folder-list entry `index`: a drive, the step up, or a sub-folder.
// A sub-folder whose path would be longer than kMaxBrowsePath is not entered.
void OpenDirEntry(FileBrowser& browser, std::int16_t index);
// Both top rows 0, both lists rebuilt and drawn.
void ReloadLists(FileBrowser& browser);

// TextHeight("Z") + 3 in the current text style, measured at each call.
std::int16_t RowPitch();
// Row j (0-9) covers y from 141 + j * RowPitch to 141 + (j + 1) * RowPitch,
// both included, so neighbours share a line. The first row whose band holds
// y, or -1: a point on a shared line belongs to the upper row.
int RowAt(std::int16_t y);

}  // namespace kvy
