// Placeholder DOS services: every operation fails until the DOS layer lands.
#include "platform/dos.h"

#include <cstdio>
#include <cstdlib>

#include "platform/internal.h"
#include "platform/machine.h"

namespace pc {
namespace {
[[noreturn]] void NotYet(const char* what) {
  std::fprintf(stderr, "DOS service not built yet: %s\n", what);
  std::abort();
}
}  // namespace

std::optional<std::filesystem::path> DriveRoot(char) { NotYet("DriveRoot"); }
char CurrentDrive() { NotYet("CurrentDrive"); }
std::string CurrentDir(char) { NotYet("CurrentDir"); }
bool SetCurrentDrive(char) { NotYet("SetCurrentDrive"); }
DosError ChangeDir(std::string_view) { NotYet("ChangeDir"); }
std::string CurrentDirsForChild() { NotYet("CurrentDirsForChild"); }
std::optional<std::filesystem::path> HostPath(std::string_view) { NotYet("HostPath"); }
std::optional<std::string> DosPathOf(const std::filesystem::path&) { NotYet("DosPathOf"); }
void SetCommandLine(int, char**) {}
std::string ProgramPath() { NotYet("ProgramPath"); }
std::string ParamStr(int) { NotYet("ParamStr"); }
DosError FindFirst(std::string_view, std::uint8_t, SearchRec&) { NotYet("FindFirst"); }
DosError FindNext(SearchRec&) { NotYet("FindNext"); }
void OpenFile(FileRec&, std::string_view, Site) { NotYet("OpenFile"); }
void CreateFile(FileRec&, std::string_view, Site) { NotYet("CreateFile"); }
void ReadBlock(FileRec&, void*, std::size_t, Site) { NotYet("ReadBlock"); }
void ReadBlockCount(FileRec&, void*, std::size_t, std::size_t&, Site) { NotYet("ReadBlockCount"); }
void WriteBlock(FileRec&, const void*, std::size_t, Site) { NotYet("WriteBlock"); }
void SeekFile(FileRec&, std::int32_t, Site) { NotYet("SeekFile"); }
void CloseFile(FileRec&, Site) { NotYet("CloseFile"); }
void EraseFile(std::string_view, Site) { NotYet("EraseFile"); }
void RenameFile(std::string_view, std::string_view, Site) { NotYet("RenameFile"); }
void CreateText(TextFileRec&, std::string_view, Site) { NotYet("CreateText"); }
void WriteText(TextFileRec&, std::string_view, Site) { NotYet("WriteText"); }
void WriteTextLine(TextFileRec&, std::string_view, Site) { NotYet("WriteTextLine"); }
void CloseText(TextFileRec&, Site) { NotYet("CloseText"); }
void IoCheck(DosError, Site) { NotYet("IoCheck"); }
std::string RuntimeErrorLine(DosError, Site) { NotYet("RuntimeErrorLine"); }
void FailFileOperation(int, DosError) {}

namespace internal {
void ResetDos() {}
}  // namespace internal

}  // namespace pc
