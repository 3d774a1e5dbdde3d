// kvy20: the launcher.
#include "platform/dos.h"
#include "platform/machine.h"
#include "platform/sdl/sdl_device.h"
#include "run/run_flow.h"

int main(int argc, char** argv) {
  pc::SetCommandLine(argc, argv);
  const auto device = pc::MakeSdlDevice();
  // Only a bare pointer is handed over, so `device` must outlive its use in RunProgram.
  pc::UseDevice(device.get());
  kvy::RunProgram();
}
