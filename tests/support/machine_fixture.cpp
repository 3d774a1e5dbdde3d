/*
 * Prepares the process-wide state that each test works on and undoes it afterwards. Setup clears
 * old state first, then plugs in the device, exit handler and console, and at the end makes the
 * temporary folder the current one; teardown leaves that folder, clears the state again and
 * unplugs all three. StartGraphics belongs after setup, since it copies the driver files into
 * whatever folder is then current.
 */
#include "support/machine_fixture.h"

#include <stdlib.h>
#include <unistd.h>

#include <memory>
#include <system_error>

#include "platform/graph.h"
#include "platform/internal.h"
#include "platform/machine.h"
#include "run/program_state.h"

namespace kvytest {

TempDir::TempDir() {
  std::string pattern = (std::filesystem::temp_directory_path() / "kvytest.XXXXXX").string();
  // mkdtemp writes the chosen name over the X characters, so pattern holds the real path
  // afterwards.
  if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
}

TempDir::~TempDir() {
  std::error_code ec;
  // Give back write permission first so read-only fixtures can be removed.
  for (auto it = std::filesystem::recursive_directory_iterator(path_, ec);
       it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
    // Runs before the increment that enters a directory, so one without read permission can still
    // be walked.
    std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add, ec);
  }
  std::filesystem::remove_all(path_, ec);
}

void MachineTest::SetUp() {
  old_cwd_ = std::filesystem::current_path();
  pc::ResetMachine();
  kvy::ResetProgramState();
  pc::UseDevice(&device);
  pc::SetExitHandler([](int code) { throw pc::ProgramExit{code}; });
  auto io = std::make_unique<StringConsole>();
  console = io.get();
  pc::UseConsoleIo(std::move(io));
  UseFolder(dir.path());
}

void MachineTest::TearDown() {
  // The member dir is destroyed after TearDown, so the process leaves that folder before it is
  // removed.
  std::filesystem::current_path(old_cwd_);
  pc::ResetMachine();
  kvy::ResetProgramState();
  pc::UseConsoleIo(nullptr);
  pc::SetExitHandler(nullptr);
  pc::UseDevice(nullptr);
}

int MachineTest::ExitCodeOf(const std::function<void()>& body) {
  try {
    body();
  } catch (const pc::ProgramExit& e) {
    return e.code;
  }
  return -1;
}

void MachineTest::UseFolder(const std::filesystem::path& folder) {
  setenv("KVY_DRIVES", ("C=" + folder.string()).c_str(), 1);
  unsetenv("KVY_CWD");
  unsetenv("KVY_MOUSE");
  std::filesystem::current_path(folder);
  pc::internal::ResetDos();
}

void MachineTest::InstallDriverFiles() {
  const std::filesystem::path build = KVY_BUILD_DIR;
  for (const char* name : {"EGAVGA.BGI", "LITT.CHR"}) {
    // Overwriting allows a second call in the same folder.
    std::filesystem::copy_file(build / name, std::filesystem::current_path() / name,
                               std::filesystem::copy_options::overwrite_existing);
  }
}

void MachineTest::StartGraphics() {
  InstallDriverFiles();
  int driver = pc::kVgaDriver, mode = pc::kVgaHiMode;
  pc::InitGraph(driver, mode, "");
}

}  // namespace kvytest
