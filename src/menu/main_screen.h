// The main screen's records, its drawing and the clock in the status bar.
// The records are static for the whole run and are refilled from constants by
// InitMainScreen; MainControls is also the map of what can be clicked.
#pragma once

#include <cstdint>
#include <string>

#include "kit/widgets.h"

namespace kvy {

extern pc::CountedString<255> ClockText;
extern FieldBox MainBackground;
extern WindowRec MainTitleWindow;
extern PanelBox StatusPanel;
extern PanelBox TopPanel;
extern PanelBox BottomPanel;
extern FieldBox StatusField;
extern LabelRec PageLabel;
extern LabelRec ClockLabel;
// 0 About, 1 Edit A Button, 2 Delete A Button, 3 Page Down, 4 Exit To Dos,
// 5 Page Up, 6-25 the page's buttons 0-19, 26 the page heading.
extern ButtonRec MainControls[27];

inline constexpr int kFirstPageControl = 6;
inline constexpr int kHeadingControl = 26;
inline constexpr int kMainControlCount = 27;

// Every record from its constants; captions 6-26 empty. Draws nothing.
void InitMainScreen();
// The captions of PageBuffer entries 0-20 into controls 6-26. Draws nothing.
void CopyCaptions();
// Decimal, no sign, no padding: 0 gives "0".
std::string NumberText(std::uint16_t value);
// Reads the time of day and draws the clock label when its text changed.
void UpdateClock();
// Sets the text style and draws the whole screen.
void DrawMainScreen();

// Paints the part of the status field that `label` (PageLabel or ClockLabel)
// stands in, then draws the label, so a narrower text leaves nothing of the
// previous one behind. The caller hides the pointer when it needs to.
void RedrawStatusLabel(const LabelRec& label);

}  // namespace kvy
