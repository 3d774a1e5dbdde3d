// The button store: 30 pages of 21 button entries in kvy20.dat, the page last
// shown in kvy20.cfg. One page is held in memory, PageBuffer, the copy of
// record CurrentPage; every change to it is saved at once by rewriting the
// whole data file through kvytemp.$$$, so the file always equals the screen.
//
// Damaged files are read safely: a length byte above its field's capacity is
// taken as the capacity, a page number outside 0-29 as page 0, and the part
// of a data file that is missing (a file cut short) as empty entries, which
// the next save writes out in full. A save stopped between the removal of
// the old data file and the rename of the new one is completed by the next
// OpenStore. The page number is saved the same way, through kvycfg.$$$, so
// after any stop the old or the new number is there.
#pragma once

#include <cstdint>
#include <string_view>

#include "platform/counted_string.h"

namespace kvy {

// One button, 250 bytes, the same in memory and on disk.
struct ButtonEntry {
  pc::CountedString<40> Name;       // caption; in entry 20 the page heading
  pc::CountedString<67> Directory;  // C:\GAMES, or C: for a root
  pc::CountedString<12> FileName;   // empty: the button names no program
  pc::CountedString<127> Parameters;
};
static_assert(sizeof(ButtonEntry) == 250);

inline constexpr int kPageButtons = 20;
inline constexpr int kHeadingEntry = 20;
inline constexpr int kPageCount = 30;

// Entries 0-19 are the page's buttons, entry 20 the heading entry.
struct PageRecord {
  ButtonEntry Entries[kHeadingEntry + 1];
};
static_assert(sizeof(PageRecord) == 5250);

inline constexpr std::int32_t kRecordSize = static_cast<std::int32_t>(sizeof(PageRecord));
inline constexpr std::int32_t kDataFileSize = kPageCount * kRecordSize;
static_assert(kDataFileSize == 157500);

inline constexpr std::string_view DataFileName = "kvy20.dat";
inline constexpr std::string_view ConfigFileName = "kvy20.cfg";
inline constexpr std::string_view TempFileName = "kvytemp.$$$";
inline constexpr std::string_view kConfigTempFileName = "kvycfg.$$$";

extern PageRecord PageBuffer;
extern std::int32_t CurrentPage;  // 0-29

// Reads the page number (0 without a configuration file) and loads its page;
// creates an empty data file when there is none.
void OpenStore();
// PageBuffer := record CurrentPage of the data file.
void LoadPage();
// Rewrites the data file with PageBuffer in place of record CurrentPage.
void SavePage();
// Writes CurrentPage to the configuration file.
void SaveConfig();
// Empties entry `index` (0-19): its four length bytes become 0.
void ClearEntry(int index);

// Program-start state (all zero, page 0); for tests.
void ResetStore();

}  // namespace kvy
