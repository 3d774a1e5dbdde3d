// Shared by the button editor's tests: graphics on in the launcher's text
// style, folder fixtures built on the spot, drives mapped to them, and pixel
// counts over screen areas.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <string>
#include <string_view>

#include "editor/editor_dialog.h"
#include "editor/file_browser.h"
#include "kit/services.h"
#include "platform/graph.h"
#include "platform/internal.h"
#include "platform/machine.h"
#include "support/machine_fixture.h"

namespace kvytest {

class EditorFixture : public MachineTest {
 protected:
  // Graphics on with the small font at size 4, as the main screen sets it,
  // and the pointer shown.
  void StartEditorGraphics() {
    StartGraphics();
    ASSERT_TRUE(pc::GraphicsOn());
    pc::SetTextStyle(pc::kSmallFont, pc::kHorizontalDir, 4);
    kvy::MouseShow();
  }

  // A folder below the test's folder (made with its parents).
  std::filesystem::path Folder(std::string_view relative) {
    const std::filesystem::path p = dir.path() / relative;
    std::filesystem::create_directories(p);
    return p;
  }
  static void Dirs(const std::filesystem::path& in, std::initializer_list<std::string_view> names) {
    for (auto n : names) std::filesystem::create_directories(in / n);
  }
  static void Files(const std::filesystem::path& in,
                    std::initializer_list<std::string_view> names) {
    for (auto n : names) std::ofstream(in / n) << "x";
  }

  // KVY_DRIVES as given, e.g. "D=/x;E=/y", and the DOS layer restarted.
  static void MapDrives(const std::string& map) {
    setenv("KVY_DRIVES", map.c_str(), 1);
    pc::internal::ResetDos();
  }

  // Pixels of `colour` in the rectangle, corners included.
  static int CountColour(int colour, int x0, int y0, int x1, int y1) {
    int n = 0;
    for (int y = y0; y <= y1; ++y) {
      for (int x = x0; x <= x1; ++x) n += pc::Screen().At(x, y) == colour ? 1 : 0;
    }
    return n;
  }
};

}  // namespace kvytest
