// What a file found for a command is: a batch file, a host program, a DOS
// program (run in the PC emulator), a Windows or OS/2 program (refused with
// DOS's own answer) or no program at all. Decided once, from the extension
// and the first bytes, so the interpreter never hands the emulator a Linux
// binary or a text file and never runs a DOS program on the host.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace kvydos {

enum class FileKind { kBatch, kHostProgram, kDosProgram, kWindowsProgram, kNotProgram };

// What a Windows or OS/2 program gets instead of a run, and the error level
// it leaves.
inline constexpr std::string_view kNotDosModeMessage = "This program cannot be run in DOS mode.";
inline constexpr int kNotDosModeLevel = 1;

// The most bytes ClassifyProgramFile reads for the head.
inline constexpr std::size_t kProgramHeadSize = 4096;

// What a file found for a command is, from its extension (upper case, with the
// dot: ".BAT", ".COM", ".EXE", or "") and its first bytes (`head`: as many
// bytes as the file has, up to 4096), and whether the user may execute it
// (host programs need that; DOS programs do not).
//  - ".BAT" is a batch file, whatever it holds.
//  - An ELF file or a "#!" script is a host program when executable, under any
//    extension; otherwise it is no program (it never reaches the emulator).
//  - ".COM"/".EXE" starting "MZ" or "ZM" with a whole fixed header (28 bytes)
//    is a DOS program, unless the word at 0x18 is 0x40 or more and the new
//    header the long at 0x3C points to starts "PE" or "NE": a Windows or OS/2
//    program. "LE"/"LX" (DOS extenders) and a new header past the head stay
//    DOS programs.
//  - Any other non-empty ".COM" is a header-less DOS program.
//  - Everything else (an ".EXE" without a header, an empty file, an "MZ" file
//    under another extension) is no program.
FileKind ClassifyProgram(std::string_view upper_extension, std::span<const std::uint8_t> head,
                         bool executable);

// Reads the head from an open file (pread from offset 0) and classifies it;
// whether it is executable comes from the file itself. A new header beyond
// the head is read where it lies. A ".BAT" is a batch file without a look at
// the file; anything else is kNotProgram when the file cannot be read.
FileKind ClassifyProgramFile(int fd, std::string_view upper_extension);

// The extension of a path's last name (after the last '\\', '/' or ':'), dot
// included, in upper case; "" for none.
std::string UpperExtension(std::string_view path);

}  // namespace kvydos
