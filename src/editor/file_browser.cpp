/*
 * Turns BrowsePath into two sorted, paged lists, one of places to go and one of programs to pick.
 * ProbeDrives must run first, since the drive rows and the start of the sorted folders both depend
 * on DriveCount. A click on a place reaches OpenDirEntry, which rewrites BrowsePath and has
 * ReloadLists build and draw both lists again; paging only moves DirTop or FileTop and redraws.
 * Drawing takes its boxes from EditorControls, which the dialog must have filled.
 */
#include "editor/file_browser.h"

#include <string_view>
#include <utility>

#include "editor/editor_dialog.h"
#include "kit/services.h"
#include "platform/ascii.h"
#include "platform/dos.h"
#include "platform/graph.h"

namespace kvy {
namespace {

constexpr std::string_view kPrevious = "<Previous>";
constexpr std::int16_t kDirListX = 70;
constexpr std::int16_t kFileListX = 210;
constexpr std::int16_t kFirstRowY = 142;
// Click bands start one pixel above the text rows and use the same pitch, so RowAt and DrawList
// agree on which row is which. Change them together.
constexpr std::int16_t kFirstBandY = 141;
constexpr int kVisibleRows = 10;

// A search pattern for BrowsePath; the path never exceeds kMaxBrowsePath
// when reached by browsing, and the search reads at most 79 characters.
pc::CountedString<255> PatternFor(const FileBrowser& browser, std::string_view tail) {
  pc::CountedString<255> pattern = browser.BrowsePath.View();
  for (char c : tail) pattern.Append(c);
  return pattern;
}

bool Full(std::int16_t count) {
  return count >= ListCapacity;
}

// Exchange sort of list[first..last], ascending byte order; equal names stay.
void ExchangeSort(ListName* list, int first, int last) {
  // After each outer step list[i] holds the smallest name from i on. An empty or one-name range,
  // such as 0 to -1 for no files, does nothing.
  for (int i = first; i < last; ++i) {
    for (int j = i + 1; j <= last; ++j) {
      if (pc::CompareBytes(list[j].View(), list[i].View()) < 0) std::swap(list[i], list[j]);
    }
  }
}

void DrawList(const ListName* list, std::int16_t count, std::int16_t first, const FieldBox& field,
              std::int16_t x) {
  MouseHide();
  DrawField(field);
  pc::SetColor(15);
  std::int16_t y = kFirstRowY;
  for (int i = first; i < first + kVisibleRows && i < count; ++i) {
    if (i < 0) continue;
    pc::OutTextXY(x, y, list[i].View());
    y = static_cast<std::int16_t>(y + RowPitch());
  }
  MouseShow();
}

void DrawListOf(const FileBrowser& browser, BrowserList list) {
  if (list == BrowserList::kDirs) {
    DrawDirList(browser, browser.DirTop);
  } else {
    DrawFileList(browser, browser.FileTop);
  }
}

}  // namespace

void ProbeDrives(FileBrowser& browser) {
  // Drives a and b are listed without a search. The others are listed only if a search of their
  // root finds an entry.
  browser.DriveLetters[0] = 'a';
  browser.DriveLetters[1] = 'b';
  browser.DriveCount = 2;
  for (char letter = 'c'; letter <= 'z'; ++letter) {
    const char pattern[] = {letter, ':', '\\', '*', '.', '*'};
    pc::SearchRec rec;
    if (pc::FindFirst(std::string_view(pattern, sizeof pattern), pc::attr::kAnyFile, rec) ==
        pc::DosError::kOk) {
      browser.DriveLetters[browser.DriveCount++] = letter;
    }
  }
}

void ClearDirList(FileBrowser& browser) {
  for (ListName& name : browser.DirList) name.Clear();
}

void ClearFileList(FileBrowser& browser) {
  for (ListName& name : browser.FileList) name.Clear();
}

void BuildDirList(FileBrowser& browser) {
  ClearDirList(browser);
  for (int i = 0; i < browser.DriveCount; ++i) {
    const char upper = pc::UpperAscii(browser.DriveLetters[i]);
    // OpenDirEntry reads this text back: it looks for "[Drive" at the start and takes the letter
    // from index 8, so the layout must not change on one side only.
    const char drive[] = {'[', 'D', 'r', 'i', 'v', 'e', ' ', '(', upper, ')', ']'};
    browser.DirList[i].Assign(std::string_view(drive, sizeof drive));
  }
  // With drives a, b and c the rows 0 to 2 are drives, row 3 is this one, and folders start at row
  // 4.
  browser.DirList[browser.DriveCount].Assign(kPrevious);
  browser.DirCount = static_cast<std::int16_t>(browser.DriveCount + 1);

  pc::SearchRec rec;
  pc::DosError found = pc::FindFirst(PatternFor(browser, "\\*.*").View(), pc::attr::kAnyFile, rec);
  // The count is tested before each store, so no index passes the end of the list. Names beyond
  // the capacity are dropped in the order they are found, before sorting.
  while (found == pc::DosError::kOk && !Full(browser.DirCount)) {
    const std::string_view name = rec.name.View();
    // The attribute must be exactly the directory one, so a folder that is also hidden or
    // read-only is left out.
    if (name != "." && name != ".." && rec.attr == pc::attr::kDirectory) {
      browser.DirList[browser.DirCount++].Assign(name);
    }
    found = pc::FindNext(rec);
  }
  SortDirList(browser);
}

void BuildFileList(FileBrowser& browser) {
  ClearFileList(browser);
  browser.FileCount = 0;
  // FileCount runs on across the three searches, and the sort at the end mixes their results into
  // one order.
  for (std::string_view tail : {"\\*.exe", "\\*.com", "\\*.bat"}) {
    pc::SearchRec rec;
    pc::DosError found = pc::FindFirst(PatternFor(browser, tail).View(), pc::attr::kAnyFile, rec);
    while (found == pc::DosError::kOk && !Full(browser.FileCount)) {
      // Exactly one of archive, read-only, hidden or system: plain program
      // files, read-only ones included.
      switch (rec.attr) {
        case pc::attr::kArchive:
        case pc::attr::kReadOnly:
        case pc::attr::kHidden:
        case pc::attr::kSystem:
          browser.FileList[browser.FileCount++].Assign(rec.name.View());
          break;
        default:
          break;
      }
      found = pc::FindNext(rec);
    }
  }
  SortFileList(browser);
}

void SortDirList(FileBrowser& browser) {
  // Sorting starts after the drives and the <Previous> row, which keep their places at the top.
  ExchangeSort(browser.DirList, browser.DriveCount + 1, browser.DirCount - 1);
}

void SortFileList(FileBrowser& browser) {
  ExchangeSort(browser.FileList, 0, browser.FileCount - 1);
}

void DrawDirList(const FileBrowser& browser, std::int16_t first) {
  DrawList(browser.DirList, browser.DirCount, first, EditorControls.DirListField, kDirListX);
}

void DrawFileList(const FileBrowser& browser, std::int16_t first) {
  DrawList(browser.FileList, browser.FileCount, first, EditorControls.FileListField, kFileListX);
}

void PageBack(FileBrowser& browser, BrowserList list) {
  std::int16_t& top = list == BrowserList::kDirs ? browser.DirTop : browser.FileTop;
  if (top < kVisibleRows) return;
  top = static_cast<std::int16_t>(top - kVisibleRows);
  DrawListOf(browser, list);
}

void PageForward(FileBrowser& browser, BrowserList list) {
  std::int16_t& top = list == BrowserList::kDirs ? browser.DirTop : browser.FileTop;
  const std::int16_t count = list == BrowserList::kDirs ? browser.DirCount : browser.FileCount;
  // With 20 entries and the top at 10 the last page is already showing, so nothing moves; with 21
  // the top goes to 20 and one row is shown.
  if (top + kVisibleRows >= count) return;
  top = static_cast<std::int16_t>(top + kVisibleRows);
  DrawListOf(browser, list);
}

void OpenDirEntry(FileBrowser& browser, std::int16_t index) {
  if (index < 0 || index >= browser.DirCount) return;
  // This is a view into DirList, which ReloadLists clears and refills. The new path must be
  // finished before that call, and `name` must not be used after it.
  const std::string_view name = browser.DirList[index].View();
  CaptionText& path = browser.BrowsePath;

  if (name.substr(0, 6) == "[Drive") {
    // "[Drive (D)]" gives "D:", which replaces the whole path, so a drive always opens at its
    // root.
    const char drive[] = {name.size() > 8 ? name[8] : 'C', ':'};
    path.Assign(std::string_view(drive, sizeof drive));
    ReloadLists(browser);
    return;
  }
  if (name == kPrevious) {
    // The last backslash among the path's last 14 characters.
    const int size = static_cast<int>(path.Size());
    const int stop = size > 14 ? size - 14 : 0;
    // "c:\games\doom" has its last backslash at index 8 and becomes "c:\games", then "c:" the next
    // time. With no backslash left, the path and lists stay as they are.
    for (int i = size - 1; i >= stop; --i) {
      if (path[static_cast<std::size_t>(i)] == '\\') {
        path.Assign(path.View().substr(0, static_cast<std::size_t>(i)));
        ReloadLists(browser);
        return;
      }
    }
    return;
  }
  // A sub-folder; one that a button could not store is not entered.
  if (path.Size() + 1 + name.size() > kMaxBrowsePath) return;
  path.Append('\\');
  for (char c : name) path.Append(c);
  ReloadLists(browser);
}

void ReloadLists(FileBrowser& browser) {
  // A page reached in the old folder could lie past the end of a shorter list, so both start again
  // at the top. The drives are not probed again.
  browser.DirTop = 0;
  browser.FileTop = 0;
  BuildDirList(browser);
  BuildFileList(browser);
  DrawDirList(browser, 0);
  DrawFileList(browser, 0);
}

std::int16_t RowPitch() {
  return static_cast<std::int16_t>(pc::TextHeight("Z") + 3);
}

int RowAt(std::int16_t y) {
  const int pitch = RowPitch();
  // Neighbouring bands share an edge and the first match wins. With a text height of 8 the pitch
  // is 11, so y 152 ends row 0 and also starts row 1, and gives 0; below y 251 there is no row.
  for (int j = 0; j < kVisibleRows; ++j) {
    if (kFirstBandY + j * pitch <= y && y <= kFirstBandY + (j + 1) * pitch) return j;
  }
  return -1;
}

}  // namespace kvy
