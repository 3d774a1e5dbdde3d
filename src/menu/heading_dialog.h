// The page heading dialog: the user types a new heading for the current page
// and keeps it with Ok or drops it with No. It works on PageBuffer's heading
// only; redrawing the main screen and saving the page are the caller's.
#pragma once

#include <cstdint>

#include "kit/entry.h"
#include "kit/widgets.h"

namespace kvy {

extern WindowRec HeadingWindow;
extern ButtonRec HeadingOkButton;
extern ButtonRec HeadingNoButton;
extern LabelRec HeadingPrompt;
extern FieldBox HeadingField;
extern EntryLine HeadingEntry;

// The five records (and the entry line's place and limit) from constants.
void InitHeadingDialog();
// Window, field, Ok, No, and the prompt drawn flat.
void DrawHeadingDialog();
// `result`: 1 for Ok (the heading of PageBuffer now is the typed text), 0 for
// No (PageBuffer unchanged). Keys are taken as typing, one per pass.
void RunHeadingDialog(std::uint8_t& result);

}  // namespace kvy
