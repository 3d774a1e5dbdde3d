// The five message dialogs of the main menu: the About box, the exit
// confirmation, the prompts that open the delete and edit commands, and the
// confirmation of a delete. Each is drawn over the main screen, polls the
// mouse until one of its buttons has been clicked, and restores nothing.
// They read neither the keyboard nor the clock: typed keys stay pending.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "kit/widgets.h"

namespace kvy {

// The About box's text, one label per line.
inline constexpr std::array<std::string_view, 5> kAboutLines = {
    "Klonvy puts the programs you use every day behind big buttons,",
    "thirty pages of twenty, each page under a heading of your own;",
    "a click on a button leaves the menu and starts its program, and",
    "when that program ends the menu comes back by itself, right on",
    "the page you left. Set buttons up with Edit, clear with Delete.",
};

// Each dialog's records, refilled from constants at every opening.
extern WindowRec AboutWindow;
extern ButtonRec AboutOkButton;
extern LabelRec AboutLabels[5];

extern WindowRec ExitWindow;
extern ButtonRec ExitButtons[2];  // 0 Yes, 1 No
extern LabelRec ExitLabels[2];

extern WindowRec DeletePromptWindow;
extern ButtonRec DeletePromptOkButton;
extern LabelRec DeletePromptLabels[2];

extern WindowRec DeleteConfirmWindow;
extern ButtonRec DeleteYesButton;
extern ButtonRec DeleteNoButton;
extern LabelRec DeleteConfirmLabels[2];

extern WindowRec EditPromptWindow;
extern ButtonRec EditPromptOkButton;
extern LabelRec EditPromptLabels[2];

// Returns once "Ok" has been clicked.
void RunAboutBox();
// `result`: 1 for "Yes", 0 for "No".
void ConfirmExit(std::uint8_t& result);
// Returns once "Ok" has been clicked.
void PromptDelete();
// Shows the caption of PageBuffer entry `index` (0-19); changes no entry.
// `result`: 1 for "Yes", 0 for "No".
void ConfirmDelete(std::uint8_t& result, int index);
// Returns once "Ok" has been clicked.
void PromptEdit();

}  // namespace kvy
