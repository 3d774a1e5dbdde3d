// The main screen: title bar, command buttons, the page heading, the 20
// buttons of the page, and the status bar with page number and clock.
#include "menu/main_screen.h"

#include <string_view>

#include "kit/services.h"
#include "platform/crt.h"
#include "platform/graph.h"
#include "store/store.h"

namespace kvy {

// Declared in this order; InitMainScreen fills them in the same order.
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

namespace {

struct ControlPlace {
  std::int16_t left, top, width, height;
  std::string_view caption;
};

// Controls 0-5; the page buttons and the heading button follow a rule.
constexpr ControlPlace kCommandControls[6] = {
    {20, 38, 100, 30, "About"},
    {270, 38, 100, 30, "Edit A Button"},
    {518, 38, 100, 30, "Delete A Button"},
    {20, 410, 100, 30, "Page Down"},
    {270, 410, 100, 30, "Exit To Dos"},
    {518, 410, 100, 30, "Page Up"},
};

PanelBox MainPanel(std::int16_t top, std::int16_t height) {
  return PanelBox{0, top, 639, height, 3, 15, 0, 8};
}

void Append(CaptionText& text, std::string_view more) {
  for (char c : more) text.Append(c);
}

}  // namespace

void InitMainScreen() {
  MainBackground = FieldBox{0, 0, 639, 479, 1, 1, 1};

  MainTitleWindow = WindowRec{0, 0, 639, 28, 3, 20, 15, 0, 8, 4, 0, 15, {}};
  MainTitleWindow.Caption.Assign("Klonvy v2.21");

  StatusPanel = MainPanel(451, 28);
  TopPanel = MainPanel(29, 50);
  BottomPanel = MainPanel(400, 50);
  StatusField = FieldBox{4, 455, 630, 20, 1, 1, 1};

  PageLabel = WhiteLabel(11, 460, 1, {});
  Append(PageLabel.Caption, "Page: ");
  Append(PageLabel.Caption, NumberText(static_cast<std::uint16_t>(CurrentPage + 1)));
  Append(PageLabel.Caption, " ");

  ClockLabel = WhiteLabel(585, 460, 1, {});
  ClockLabel.Caption.Assign(ClockText);

  for (int i = 0; i < kFirstPageControl; ++i) {
    const ControlPlace& c = kCommandControls[i];
    MainControls[i] = RestingButton(c.left, c.top, c.width, c.height, c.caption);
  }
  for (int k = 0; k < kPageButtons; ++k) {
    MainControls[kFirstPageControl + k] =
        RestingButton(static_cast<std::int16_t>(8 + 158 * (k % 4)),
                      static_cast<std::int16_t>(122 + 58 * (k / 4)), 150, 30, {});
  }
  MainControls[kHeadingControl] = RestingButton(200, 90, 250, 20, {});
}

void CopyCaptions() {
  for (int k = 0; k <= kHeadingEntry; ++k) {
    MainControls[kFirstPageControl + k].Caption.Assign(PageBuffer.Entries[k].Name);
  }
}

std::string NumberText(std::uint16_t value) {
  return std::to_string(value);
}

void RedrawStatusLabel(const LabelRec& label) {
  // The status field splits at the clock label's bar: the page label owns
  // the part left of it, the clock the part right of it.
  const std::int16_t split = static_cast<std::int16_t>(ClockLabel.Left - RaisedTextOffset);
  const bool clock = label.Left >= ClockLabel.Left;
  const std::int16_t left = clock ? split : static_cast<std::int16_t>(StatusField.Left + 1);
  const std::int16_t right =
      clock ? static_cast<std::int16_t>(StatusField.Left + StatusField.Width - 1)
            : static_cast<std::int16_t>(split - 1);
  pc::SetFillStyle(pc::kSolidFill, StatusField.FillColour);
  pc::Bar(left, static_cast<std::int16_t>(StatusField.Top + 1), right,
          static_cast<std::int16_t>(StatusField.Top + StatusField.Height - 1));
  DrawLabel(label);
}

void UpdateClock() {
  const pc::ClockTime now = pc::TimeOfDay();
  int hour = now.hour;
  const std::string_view suffix = hour < 12 ? "am" : "pm";
  if (hour > 12) hour -= 12;

  CaptionText text;
  Append(text, NumberText(static_cast<std::uint16_t>(hour)));
  Append(text, ":");
  if (now.minute < 10) Append(text, "0");
  Append(text, NumberText(static_cast<std::uint16_t>(now.minute)));
  Append(text, suffix);

  if (text == ClockText) return;
  ClockText = text;
  InitMainScreen();
  CopyCaptions();
  // Only the clock's corner changes, drawn without hiding the pointer.
  RedrawStatusLabel(ClockLabel);
}

void DrawMainScreen() {
  pc::SetTextStyle(pc::kSmallFont, pc::kHorizontalDir, 4);
  InitMainScreen();
  UpdateClock();
  MouseHide();
  DrawField(MainBackground);
  DrawWindow(MainTitleWindow);
  DrawPanel(StatusPanel);
  DrawPanel(TopPanel);
  DrawPanel(BottomPanel);
  DrawField(StatusField);
  DrawLabel(PageLabel);
  DrawLabel(ClockLabel);
  CopyCaptions();
  for (const ButtonRec& control : MainControls) DrawButton(control);
  MouseShow();
}

}  // namespace kvy
