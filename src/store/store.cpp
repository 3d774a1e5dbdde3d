// Placeholder store.
#include "store/store.h"

namespace kvy {

PageRecord PageBuffer{};
std::int32_t CurrentPage = 0;

void OpenStore() {}
void LoadPage() {}
void SavePage() {}
void SaveConfig() {}
void ClearEntry(int index) {
  ButtonEntry& e = PageBuffer.Entries[index];
  e.Name.length = e.Directory.length = e.FileName.length = e.Parameters.length = 0;
}
void ResetStore() {
  PageBuffer = PageRecord{};
  CurrentPage = 0;
}

}  // namespace kvy
