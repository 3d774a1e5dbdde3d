// One start of the program, from the removal of a stale launch script to the
// exit code: the refusal without a mouse driver, the installer, or a menu run
// that ends with a launch hand-off or a plain exit.
#pragma once

#include <cstdint>
#include <string_view>

namespace kvy {

// The one first argument that makes a start a menu run; the wrapper batch
// file passes it.
inline constexpr std::string_view WrapperMarker = "KlonvyStart";
static_assert(WrapperMarker.size() == 11);

extern std::uint8_t LaunchRequested;
extern std::uint8_t LaunchIndex;

// The whole start; ends through pc::ExitProgram and never returns.
[[noreturn]] void RunProgram();

}  // namespace kvy
