// Placeholder button editor: cancels at once.
#include "editor/editor.h"

namespace kvy {
void RunButtonEditor(ButtonEntry&, std::uint8_t& result) { result = 0; }
}  // namespace kvy
