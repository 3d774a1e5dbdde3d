// A fresh machine for every test: the headless device plugged in, a console
// whose output is kept and whose input is a given string, an exit handler that
// throws pc::ProgramExit instead of ending the test process, a temporary
// folder that is the current folder and drive C:, and the launcher's own state
// as at process start (kvy::ResetProgramState, before and after each test).
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>

#include "platform/crt.h"
#include "support/headless_device.h"

namespace kvytest {

class StringConsole : public pc::ConsoleIo {
 public:
  bool IsTerminal() override { return terminal; }
  void WriteBytes(std::string_view bytes) override { output.append(bytes); }
  int ReadByte(int) override {
    if (next < input.size()) return static_cast<unsigned char>(input[next++]);
    return end_of_input ? -2 : -1;
  }

  bool terminal = false;
  bool end_of_input = true;  // after `input`, the end of input
  std::string input;
  std::size_t next = 0;
  std::string output;
};

// Gives no key for a while, as a user reading the screen first, then one key
// ('k'), then the end of input.
class LateKeyConsole : public pc::ConsoleIo {
 public:
  bool IsTerminal() override { return false; }
  void WriteBytes(std::string_view bytes) override { output.append(bytes); }
  int ReadByte(int) override {
    if (polls_ < 50) {
      ++polls_;
      return -1;
    }
    if (!given) {
      given = true;
      return 'k';
    }
    return -2;
  }
  std::string output;
  bool given = false;

 private:
  int polls_ = 0;
};

// A new empty folder, removed with everything in it at the end.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

class MachineTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Runs `body` and gives the exit code it ended with, or -1 if it returned.
  int ExitCodeOf(const std::function<void()>& body);
  // Makes `folder` drive C: and the current folder (C:\).
  void UseFolder(const std::filesystem::path& folder);
  // Copies the built driver file and small font into the current folder.
  void InstallDriverFiles();
  // InstallDriverFiles, then InitGraph: graphics on, on the headless device.
  void StartGraphics();

  HeadlessDevice device;
  StringConsole* console = nullptr;
  TempDir dir;

 private:
  std::filesystem::path old_cwd_;
};

}  // namespace kvytest
