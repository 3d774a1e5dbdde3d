// The folder include check (tools/check_includes.sh) over small source trees
// built here: one file with one include per case, so each case shows one
// edge of the rule being kept or broken.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <ostream>
#include <string>

#include "support/machine_fixture.h"

namespace kvytest {
namespace {

namespace fs = std::filesystem;

// Runs the include check script on small source trees and then on the project's own src folder.
// Each table row names a file, its include line and the expected verdict; the test writes that
// file into a temporary tree, and Check runs the script and hands back its exit code and report.
// The rows describe a one-way order: run may include menu and menu may include editor, but not the
// reverse. The script is started through std::system, so the tests need bash and a POSIX system.
struct IncludeCase {
  const char* file;   // below src
  const char* line;   // the file's include line, line 4
  const char* fault;  // what the report must say; nullptr when allowed
};
std::ostream& operator<<(std::ostream& os, const IncludeCase& c) {
  return os << c.file << " with '" << c.line << "' " << (c.fault ? "refused" : "allowed");
}

// Each case has its own temporary folder, so the tree holds just the one file under test.
class IncludeRuleTest : public ::testing::TestWithParam<IncludeCase> {
 protected:
  // Runs the check over `src`; its exit code, with its output in `output`.
  int Check(const fs::path& src) {
    // Beside src, not in it, so the log is not part of the tree being checked.
    const fs::path log = dir.path() / "check.log";
    // The quotes keep paths with spaces in one piece; a path must not contain a single quote
    // itself. The error stream is joined after the redirection, so both streams end up in the log.
    const std::string command = "bash '" + std::string(KVY_SOURCE_DIR) +
                                "/tools/check_includes.sh' '" + src.string() + "' >'" +
                                log.string() + "' 2>&1";
    const int status = std::system(command.c_str());
    std::ifstream in(log);
    output.assign(std::istreambuf_iterator<char>(in), {});
    // std::system returns a wait status that has to be unpacked. -1 stands for a script that did
    // not exit normally and matches neither verdict.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  TempDir dir;
  std::string output;
};

TEST_P(IncludeRuleTest, KeepsTheFoldersOneWay) {
  const IncludeCase& c = GetParam();
  const fs::path src = dir.path() / "src";
  const fs::path file = src / c.file;
  fs::create_directories(file.parent_path());
  std::ofstream(file) << "// a file\n#include <vector>\n\n" << c.line << "\nint x;\n";

  const int code = Check(src);
  if (c.fault == nullptr) {
    EXPECT_EQ(code, 0) << output;
  } else {
    // Exactly 1, so a script that bash cannot find, which ends with 127, does not pass as a
    // refusal.
    EXPECT_EQ(code, 1) << output;
    EXPECT_NE(output.find(c.fault), std::string::npos) << output;
  }
}

// The SDL device header is allowed in run/main.cpp and shell/main.cpp but refused in
// run/run_flow.cpp, so the exception belongs to the file and not to the folder. The commented-out
// include would break the order if it counted. An unknown folder such as gui is reported without a
// line number.
INSTANTIATE_TEST_SUITE_P(
    Table, IncludeRuleTest,
    testing::Values(
        IncludeCase{"run/run_flow.cpp", "#include \"menu/main_loop.h\"", nullptr},
        IncludeCase{"menu/main_loop.cpp", "#include \"run/run_flow.h\"", "menu/main_loop.cpp:4:"},
        IncludeCase{"menu/main_loop.cpp", "#include \"editor/editor.h\"", nullptr},
        IncludeCase{"editor/editor.cpp", "#include \"menu/main_screen.h\"", "editor/editor.cpp:4:"},
        IncludeCase{"kit/press.cpp", "#include \"editor/editor.h\"", "kit/press.cpp:4:"},
        IncludeCase{"kit/widgets.h", "  #  include \"store/store.h\"", nullptr},
        IncludeCase{"store/store.cpp", "#include \"kit/widgets.h\"", "store/store.cpp:4:"},
        IncludeCase{"platform/dos.cpp", "#include \"store/store.h\"", "platform/dos.cpp:4:"},
        IncludeCase{"platform/graph.cpp", "#include \"platform/sdl/sdl_device.h\"",
                    "platform/graph.cpp:4:"},
        IncludeCase{"platform/sdl/keymap.cpp", "#include \"platform/device.h\"", nullptr},
        IncludeCase{"platform/sdl/keymap.cpp", "#include \"kit/widgets.h\"",
                    "platform/sdl/keymap.cpp:4:"},
        IncludeCase{"run/main.cpp", "#include \"platform/sdl/sdl_device.h\"", nullptr},
        IncludeCase{"run/run_flow.cpp", "#include \"platform/sdl/sdl_device.h\"",
                    "run/run_flow.cpp:4:"},
        IncludeCase{"shell/main.cpp", "#include \"platform/sdl/sdl_device.h\"", nullptr},
        IncludeCase{"shell/host.cpp", "#include \"platform/dos.h\"", nullptr},
        IncludeCase{"shell/host.cpp", "#include \"store/store.h\"", "shell/host.cpp:4:"},
        IncludeCase{"run/installer.cpp", "#include \"shell/host.h\"", "run/installer.cpp:4:"},
        IncludeCase{"gui/window.cpp", "#include \"platform/graph.h\"",
                    "gui/window.cpp: folder 'gui' has no place"},
        IncludeCase{"menu/picker.cpp", "// #include \"run/run_flow.h\"", nullptr}));

// The output is not redirected here, so a broken rule shows up directly in the test's log.
TEST(IncludeRuleTreeTest, TheProjectKeepsTheRule) {
  const std::string command = "bash '" + std::string(KVY_SOURCE_DIR) +
                              "/tools/check_includes.sh' '" + KVY_SOURCE_DIR + "/src'";
  const int status = std::system(command.c_str());
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

}  // namespace
}  // namespace kvytest
