// The machine under the program: which device is plugged in, the graphics
// buffer, and how the program ends. Tests plug in the headless device and an
// exit handler that throws instead of ending the process.
#pragma once

#include <functional>

#include "platform/device.h"

namespace pc {

// The device in use; never null once a device was set (see UseDevice).
Device& TheDevice();
bool HasDevice();
void UseDevice(Device* device);

// The buffer the graphics library draws into.
Framebuffer& Screen();

// Ends the program with `code`: runs the cleanups (terminal mode, window),
// flushes standard output and leaves through the exit handler.
[[noreturn]] void ExitProgram(int code);

// The break of the console: drops pending keys, writes "^C" and a line end,
// and ends the program with exit code 255.
[[noreturn]] void BreakExit();

// What ExitProgram finally calls; by default std::exit. It must not return.
using ExitHandler = std::function<void(int code)>;
void SetExitHandler(ExitHandler handler);

// A cleanup run once by ExitProgram (and at normal process end), newest first.
void AddCleanup(std::function<void()> cleanup);

// The exception the test exit handler throws; carries the exit code.
struct ProgramExit {
  int code;
};

// Puts every piece of the platform layer back to its state at program start
// (graphics off, mouse counter, console colours, open files); for tests.
void ResetMachine();

}  // namespace pc
