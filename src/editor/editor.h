// The button editor: a button's caption, parameters and program, the program
// found by browsing drives and folders.
#pragma once

#include <cstdint>

#include "store/store.h"

namespace kvy {

// Edits working copies; only Ok writes them back into `entry`. `result` is 1
// for Ok and 0 for Cancel.
void RunButtonEditor(ButtonEntry& entry, std::uint8_t& result);

}  // namespace kvy
