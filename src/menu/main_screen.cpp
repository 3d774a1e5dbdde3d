// Placeholder main screen.
#include "menu/main_screen.h"

namespace kvy {

pc::CountedString<255> ClockText;
FieldBox MainBackground;
WindowRec MainTitleWindow;
PanelBox StatusPanel;
PanelBox TopPanel;
PanelBox BottomPanel;
FieldBox StatusField;
LabelRec PageLabel;
LabelRec ClockLabel;
ButtonRec MainControls[27];

void InitMainScreen() {}
void CopyCaptions() {}
std::string NumberText(std::uint16_t value) { return std::to_string(value); }
void UpdateClock() {}
void DrawMainScreen() {}

}  // namespace kvy
