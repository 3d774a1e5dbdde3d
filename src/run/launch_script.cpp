/*
 * Builds the script line by line from one button's stored fields and writes it as a text file;
 * AppendText filters each piece on its way into a line.
 */
#include "run/launch_script.h"

#include <algorithm>
#include <cassert>

#include "menu/main_loop.h"
#include "platform/dos.h"

namespace kvy {
namespace {

void AppendText(ScriptLine& line, std::string_view text) {
  for (const char c : text) {
    // Without the cast, bytes from 128 up could be negative and turn into blanks.
    line.Append(static_cast<unsigned char>(c) < 32 ? ' ' : c);
  }
}

}  // namespace

ScriptLine LaunchScriptLine(const ButtonEntry& entry, int line) {
  ScriptLine out;
  const std::string_view dir = entry.Directory.View();
  switch (line) {
    case 1:
      AppendText(out, dir.substr(0, 2));
      break;
    case 2:
      AppendText(out, "cd ");
      AppendText(out, dir);
      // For a root, "C:" becomes "cd C:\"; a bare "cd C:" would only show the folder.
      if (dir.size() < 3) AppendText(out, "\\");
      break;
    case 3:
      AppendText(out, entry.FileName.View());
      AppendText(out, " ");
      AppendText(out, entry.Parameters.View());
      break;
    default:
      assert(false && "a launch script has three lines");
  }
  return out;
}

void WriteLaunchScript() {
  assert(LaunchIndex < kPageButtons);
  // The assert is gone in an NDEBUG build; there the clamp keeps the index from passing the last
  // entry.
  const ButtonEntry& entry = PageBuffer.Entries[std::min<int>(LaunchIndex, kPageButtons - 1)];
  pc::TextFileRec script;
  pc::CreateText(script, LaunchScriptName);
  for (int line = 1; line <= 3; ++line) {
    pc::WriteTextLine(script, LaunchScriptLine(entry, line).View());
  }
  pc::CloseText(script);
}

}  // namespace kvy
