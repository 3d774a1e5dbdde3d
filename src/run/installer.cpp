#include "run/installer.h"

#include "platform/ascii.h"
#include "platform/crt.h"
#include "platform/dos.h"
#include "platform/machine.h"
#include "run/run_flow.h"

namespace kvy {

pc::CountedString<255> ProgramDir;
pc::CountedString<1> ProgramDrive;

namespace {

std::optional<std::string> g_test_program_path;

// The letter a key gives, in upper case.
char KeyLetter(int key) {
  return pc::UpperAscii(static_cast<char>(key));
}

bool IsAnswer(int key) {
  return KeyLetter(key) == 'Y' || KeyLetter(key) == 'N';
}

}  // namespace

void SetProgramPathForTests(std::optional<std::string> path) {
  g_test_program_path = std::move(path);
}

void FindProgramDir() {
  const std::string path = g_test_program_path ? *g_test_program_path : pc::ProgramPath();
  const std::string_view view = path;
  const std::size_t cut = view.rfind('\\');
  if (cut != std::string_view::npos) {
    ProgramDir.Assign(view.substr(0, cut));
  } else if (view.empty()) {
    ProgramDir.Clear();
  } else {
    // No folder in the path: the program sits in the current folder of the
    // drive it names, or of the current drive.
    const bool has_drive = view.size() >= 2 && view[1] == ':';
    ProgramDir.Assign(pc::CurrentDir(has_drive ? pc::UpperAscii(view[0]) : pc::CurrentDrive()));
  }
  ProgramDrive.Assign(ProgramDir.View().substr(0, 1));
}

bool AskYesNo() {
  int key = '!';
  // The console pauses a little at each empty poll, so this loop does not
  // spin; at the end of input it reports a key whose read ends the program
  // as a break does.
  while (!IsAnswer(key)) {
    if (pc::KeyAvailable()) key = pc::ReadKeyChar();
    if (key == 0) key = pc::ReadKeyChar();  // an extended key counts by its code
  }
  pc::WriteLine();
  return KeyLetter(key) == 'Y';
}

void WriteWrapperBatch() {
  pc::WriteLine();
  pc::WriteLine("Creating KVY.BAT...");

  // ProgramDir (up to 255) and "\KVY.BAT".
  char name[255 + 1 + WrapperBatchName.size()];
  std::size_t length = 0;
  for (const char c : ProgramDir.View()) name[length++] = c;
  name[length++] = '\\';
  for (const char c : WrapperBatchName) name[length++] = c;

  const std::string_view drive = ProgramDrive.View();
  const std::string_view dir = ProgramDir.View();
  // "cd C:" only shows C:'s folder; for a program in a root the folder lines
  // name the root itself, so the menu always starts beside its data file.
  const std::string_view root_slash = dir.size() == 2 && dir[1] == ':' ? "\\" : "";
  pc::TextFileRec batch;
  // The program's drive and folder made current: before the menu starts and
  // again when a launched program has ended.
  const auto write_folder_lines = [&] {
    pc::WriteText(batch, drive);
    pc::WriteTextLine(batch, ":");
    pc::WriteText(batch, "cd ");
    pc::WriteText(batch, dir);
    pc::WriteTextLine(batch, root_slash);
  };
  pc::CreateText(batch, std::string_view(name, length));
  pc::WriteTextLine(batch, "echo off");
  pc::WriteTextLine(batch, "REM     This is the file to start kvy20.exe do not modify this");
  pc::WriteTextLine(batch, "REM     file or the program may not run properly!");
  pc::WriteTextLine(batch, ":Start");
  write_folder_lines();
  pc::WriteText(batch, "kvy20 ");
  pc::WriteTextLine(batch, WrapperMarker);
  pc::WriteTextLine(batch, "if not exist kvy20run.bat goto End");
  pc::WriteTextLine(batch, "if exist kvy20run.bat call kvy20run");
  write_folder_lines();
  pc::WriteTextLine(batch, "if exist kvy20run.bat goto Start");
  pc::WriteTextLine(batch, ":End");
  pc::WriteTextLine(batch, "echo on");
  pc::CloseText(batch);
}

void RunInstaller() {
  pc::SetTextColor(7);
  pc::SetTextBackground(0);
  pc::ClearScreen();
  pc::Write("Klonvy ");
  pc::Write("v2.21");
  pc::Write(" Installation");
  pc::WriteLine();
  pc::WriteLine();
  pc::WriteLine("This sets up the batch file called KVY.BAT and you need to run");
  pc::WriteLine("KVY from this file from now on.");
  pc::WriteLine();
  FindProgramDir();
  pc::Write("Current directory is ");
  pc::WriteLine(ProgramDir.View());
  pc::Write("Continue[y/n]");
  if (!AskYesNo()) pc::ExitProgram(1);
  WriteWrapperBatch();
  pc::WriteLine();
  pc::Write("Don't forget to put ");
  pc::Write(ProgramDir.View());
  pc::WriteLine(" in you PATH statement...");
}

}  // namespace kvy
