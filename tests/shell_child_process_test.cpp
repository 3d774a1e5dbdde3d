// The changes made to a child's environment: a name matches only a whole
// name before '=', every entry of it goes, and a new value lands at the end;
// the folders of PATH.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "shell/child_process.h"

namespace kvytest {
namespace {

TEST(ChildEnvironment, VariablesMatchWholeNamesAndMoveToTheEnd) {
  std::vector<std::string> env = {"HOMEX=1", "HOME=/a", "PATH=/bin", "HOME=/b", "HOME", "HOM=2"};
  EXPECT_EQ(kvydos::FindVariable(env, "HOME"), std::optional<std::string_view>("/a"));
  EXPECT_EQ(kvydos::FindVariable(env, "HOM"), std::optional<std::string_view>("2"));
  EXPECT_EQ(kvydos::FindVariable(env, "PATH="), std::nullopt);
  EXPECT_EQ(kvydos::FindVariable(env, "X"), std::nullopt);

  kvydos::PutVariable(env, "HOME", "");
  EXPECT_EQ(env, (std::vector<std::string>{"HOMEX=1", "PATH=/bin", "HOME", "HOM=2", "HOME="}));
  EXPECT_EQ(kvydos::FindVariable(env, "HOME"), std::optional<std::string_view>(""));

  kvydos::RemoveVariable(env, "HOME");
  kvydos::RemoveVariable(env, "NONE");
  EXPECT_EQ(env, (std::vector<std::string>{"HOMEX=1", "PATH=/bin", "HOME", "HOM=2"}));

  EXPECT_EQ(kvydos::ArgumentVector("/bin/p", {"a", ""}),
            (std::vector<std::string>{"/bin/p", "a", ""}));
}

TEST(ChildEnvironment, PathFoldersLeaveOutEmptyEntries) {
  using Folders = std::vector<std::string_view>;
  EXPECT_EQ(kvydos::PathFolders(""), Folders{});
  EXPECT_EQ(kvydos::PathFolders(":"), Folders{});
  EXPECT_EQ(kvydos::PathFolders("/bin"), Folders{"/bin"});
  EXPECT_EQ(kvydos::PathFolders("::/a b::/c:"), (Folders{"/a b", "/c"}));
}

}  // namespace
}  // namespace kvytest
