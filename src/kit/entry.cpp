#include "kit/entry.h"

#include "kit/services.h"
#include "platform/crt.h"
#include "platform/graph.h"

namespace kvy {

EntryEdit ApplyEntryKey(CaptionText& text, int limit, int code) {
  if (code == 0) {
    // A key without a character: its scan code follows and is dropped, so
    // cursor, function, Delete and Home keys do nothing.
    pc::ReadKeyChar();
    return EntryEdit::kNone;
  }
  if (code == 8) return text.Empty() ? EntryEdit::kNone : EntryEdit::kErasing;
  if (code >= 32 && code <= 126) {
    // At the limit (or a starting text beyond it) the key is dropped silently.
    if (static_cast<int>(text.Size()) >= limit) return EntryEdit::kNone;
    return text.Append(static_cast<char>(code)) ? EntryEdit::kAppended : EntryEdit::kNone;
  }
  return EntryEdit::kNone;  // Enter, Escape, Tab, other control codes, 127-255
}

void FinishErase(CaptionText& text) {
  text.RemoveLast();
}

void DrawEntryText(const EntryLine& line, bool erase) {
  const std::string_view text = line.Text.View();
  if (erase && text.empty()) return;  // nothing to erase
  MouseHide();
  if (erase) {
    // TextWidth is additive, so the last character stands right after the
    // width of the text before it; black on the black field removes it.
    const std::string_view before = text.substr(0, text.size() - 1);
    const auto x = static_cast<std::int16_t>(line.OriginX + std::int32_t{pc::TextWidth(before)});
    pc::SetColor(0);
    pc::OutTextXY(x, line.OriginY, text.substr(text.size() - 1));
  } else {
    pc::SetColor(15);
    pc::OutTextXY(line.OriginX, line.OriginY, text);
  }
  MouseShow();
}

void HandleEntryKey(EntryLine& line, int code) {
  switch (ApplyEntryKey(line.Text, line.Limit, code)) {
    case EntryEdit::kAppended:
      // The old characters land on themselves; the new one shows after them.
      DrawEntryText(line, false);
      break;
    case EntryEdit::kErasing:
      // The plain draw afterwards puts back any pixel of the remaining text
      // that the black character covered where two characters touch.
      DrawEntryText(line, true);
      FinishErase(line.Text);
      DrawEntryText(line, false);
      break;
    case EntryEdit::kNone:
      break;
  }
}

}  // namespace kvy
