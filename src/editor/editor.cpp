// RunButtonEditor: one opening of the dialog, from its working copies to the
// commit. The working state, with both 400-entry lists, lives on this call's
// stack: made when the dialog opens, gone when it returns, never allocated.
#include "editor/editor.h"

#include "editor/editor_dialog.h"

namespace kvy {

void RunButtonEditor(ButtonEntry& entry, std::uint8_t& result) {
  EditorState state;
  OpenButtonEditor(state, entry);
  RunEditorLoop(state, result);
  CommitEditor(state, entry, result);
}

}  // namespace kvy
