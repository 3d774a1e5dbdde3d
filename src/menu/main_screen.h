// The main screen's records, its drawing and the clock in the status bar.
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
extern ButtonRec MainControls[27];

void InitMainScreen();
void CopyCaptions();
std::string NumberText(std::uint16_t value);
void UpdateClock();
void DrawMainScreen();

}  // namespace kvy
