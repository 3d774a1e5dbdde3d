// Placeholder entry line.
#include "kit/entry.h"

namespace kvy {
EntryEdit ApplyEntryKey(CaptionText&, int, int) { return EntryEdit::kNone; }
void FinishErase(CaptionText& text) { text.RemoveLast(); }
void DrawEntryText(const EntryLine&, bool) {}
void HandleEntryKey(EntryLine&, int) {}
}  // namespace kvy
