/*
 * Keeps the process-wide state: a device pointer that is never deleted here, the screen buffer,
 * the exit handler and a stack of cleanups that ExitProgram empties before leaving.
 */
#include "platform/machine.h"

#include <cstdio>
#include <cstdlib>
#include <utility>
#include <vector>

#include "platform/internal.h"

namespace pc {
namespace {

Device* g_device = nullptr;
Framebuffer g_screen;
ExitHandler g_exit_handler;
std::vector<std::function<void()>> g_cleanups;

void RunCleanups() {
  // Newest first; each runs once even if a cleanup ends the program again.
  while (!g_cleanups.empty()) {
    // Taken off the list before the call, so a cleanup may add another without moving the function
    // being run.
    auto cleanup = std::move(g_cleanups.back());
    g_cleanups.pop_back();
    cleanup();
  }
}

}  // namespace

Device& TheDevice() {
  if (g_device == nullptr) {
    std::fputs("no device plugged in\n", stderr);
    std::abort();
  }
  return *g_device;
}

bool HasDevice() {
  return g_device != nullptr;
}
void UseDevice(Device* device) {
  g_device = device;
}
Framebuffer& Screen() {
  return g_screen;
}

void SetExitHandler(ExitHandler handler) {
  g_exit_handler = std::move(handler);
}
void AddCleanup(std::function<void()> cleanup) {
  g_cleanups.push_back(std::move(cleanup));
}

void ExitProgram(int code) {
  RunCleanups();
  // Comes after the cleanups, so what they print is flushed too.
  std::fflush(stdout);
  if (g_exit_handler) g_exit_handler(code);
  std::exit(code);
}

void ResetMachine() {
  // Dropped without being run; device and exit handler stay set.
  g_cleanups.clear();
  g_screen = Framebuffer{};
  internal::ResetGraph();
  internal::ResetConsole();
  internal::ResetMouseDriver();
  internal::ResetDos();
}

}  // namespace pc
