// The text entry line: printable characters are appended up to a limit,
// Backspace removes the last one by drawing it again in black, and nothing
// else is understood. The line never clears its field.
#pragma once

#include <cstdint>

#include "kit/widgets.h"

namespace kvy {

struct EntryLine {
  CaptionText Text;
  std::int16_t OriginX = 0, OriginY = 0;
  std::int16_t Limit = 0;
};

// The key rules shared by every typed field, apart from how a field draws.
enum class EntryEdit { kNone, kAppended, kErasing };
// Decides what `code` does to `text` under `limit`: for code 0 the next code
// is read and dropped. kAppended: the character was added. kErasing: the last
// character is to be erased; the caller draws the erase, then calls
// FinishErase, then draws plain. kNone: nothing changed and nothing is to be
// drawn (Backspace on an empty text, a printable key at or past the limit,
// Enter, Escape, Tab, other control codes, 127-255, an extended key).
EntryEdit ApplyEntryKey(CaptionText& text, int limit, int code);
void FinishErase(CaptionText& text);

// Plain: the whole text in colour 15 at the origin. Erase: only the last
// character, in colour 0, where it stands (nothing for an empty text). Hides
// and shows the pointer itself.
void DrawEntryText(const EntryLine& line, bool erase);
// One key code just read with ReadKeyChar.
void HandleEntryKey(EntryLine& line, int code);

}  // namespace kvy
