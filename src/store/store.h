// The button store: 30 pages of 21 button entries in kvy20.dat, the page last
// shown in kvy20.cfg. One page is held in memory, PageBuffer, the copy of
// record CurrentPage; every change to it is saved at once by rewriting the
// whole data file through kvytemp.$$$, so the file always equals the screen.
#pragma once

#include <cstdint>

#include "platform/counted_string.h"

namespace kvy {

// One button, 250 bytes, the same in memory and on disk.
struct ButtonEntry {
  pc::CountedString<40> Name;        // caption; in entry 20 the page heading
  pc::CountedString<67> Directory;   // C:\GAMES, or C: for a root
  pc::CountedString<12> FileName;    // empty: the button names no program
  pc::CountedString<127> Parameters;
};
static_assert(sizeof(ButtonEntry) == 250);

inline constexpr int kPageButtons = 20;
inline constexpr int kHeadingEntry = 20;
inline constexpr int kPageCount = 30;

// Entries 0-19 are the page's buttons, entry 20 the heading entry.
struct PageRecord {
  ButtonEntry Entries[21];
};
static_assert(sizeof(PageRecord) == 5250);

inline constexpr std::int32_t kDataFileSize = kPageCount * static_cast<std::int32_t>(sizeof(PageRecord));

extern PageRecord PageBuffer;
extern std::int32_t CurrentPage;  // 0-29

void OpenStore();
void LoadPage();
void SavePage();
void SaveConfig();
void ClearEntry(int index);

// Program-start state (all zero, page 0); for tests.
void ResetStore();

}  // namespace kvy
