/*
 * Carries one start of the program through to its exit: RunProgram chooses between refusal,
 * installer and menu run, and each branch ends in pc::ExitProgram. A menu run passes its result on
 * in LaunchRequested and LaunchIndex, which StartMenuRun clears before MainLoop and the ending
 * steps use after it.
 */
#include "run/run_flow.h"

#include "kit/services.h"
#include "kit/widgets.h"
#include "menu/main_loop.h"
#include "menu/main_screen.h"
#include "platform/crt.h"
#include "platform/dos.h"
#include "platform/graph.h"
#include "platform/machine.h"
#include "run/installer.h"
#include "run/launch_script.h"
#include "store/store.h"

namespace kvy {

void RemoveStaleLaunchScript() {
  // Creating it first means the delete never meets a missing file.
  pc::TextFileRec script;
  pc::CreateText(script, LaunchScriptName);
  pc::CloseText(script);
  pc::EraseFile(LaunchScriptName);
}

void RefuseWithoutMouse() {
  pc::ClearScreen();
  pc::WriteLine("Mouse driver not installed, please load");
  pc::WriteLine("your mouse driver before running KVY...");
  pc::ExitProgram(1);
}

void StartGraphics() {
  int driver = pc::kVgaDriver;
  int mode = pc::kVgaHiMode;
  pc::InitGraph(driver, mode, "");
}

void StartMenuRun() {
  StartGraphics();
  RaisedText = 1;
  RaisedTextOffset = 4;
  MouseShow();
  LaunchRequested = 0;
  LaunchIndex = 0;
  OpenStore();
  CopyCaptions();
  UpdateClock();
}

void LaunchEnding() {
  pc::SetTextBackground(0);
  pc::SetTextColor(15);
  pc::ClearScreen();
  pc::SetTextBackground(1);
  pc::SetTextColor(15);
  pc::Write("Launching Program ");
  // 143 is 15 + 128: the same white, now blinking.
  pc::SetTextColor(143);
  pc::WriteLine(">>>");
  WriteLaunchScript();
  pc::SetTextBackground(0);
  pc::SetTextColor(7);
  pc::WriteLine("Brace yourself...");
  pc::ExitProgram(0);
}

void ExitEnding() {
  pc::SetTextBackground(0);
  pc::SetTextColor(15);
  pc::ClearScreen();
  pc::WriteLine("[ Exiting KVY v2.21, type KVY to return ]");
  pc::SetTextBackground(0);
  pc::SetTextColor(7);
  pc::WriteLine("press any key...");
  WaitKey();
  pc::ClearScreen();
  pc::ExitProgram(0);
}

void EndMenuRun() {
  // Has to come before the endings, since neither of them returns.
  SaveConfig();
  pc::CloseGraph();
  if (LaunchRequested == 1) LaunchEnding();
  ExitEnding();
}

void RunProgram() {
  // Done first, so a refusal or an installer run leaves no old script either; the wrapper takes an
  // existing one as a launch request and would call it again.
  RemoveStaleLaunchScript();
  if (!MousePresent()) RefuseWithoutMouse();
  if (pc::ParamStr(1) != WrapperMarker) {
    RunInstaller();
    // Even a finished installation exits with 1; a menu run ends with 0.
    pc::ExitProgram(1);
  }
  StartMenuRun();
  MainLoop();
  EndMenuRun();
}

}  // namespace kvy
