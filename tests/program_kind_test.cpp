// Telling batch files, host programs, DOS programs and Windows programs apart
// from their extension and first bytes.
#include "shell/program_kind.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <string>
#include <vector>

namespace kvytest {
namespace {

using kvydos::FileKind;

// Checks the classifier in two forms: on bytes in memory, through a table of extension, head,
// execute bit and expected kind, and on real files, through an open descriptor. Mz builds the DOS
// and Windows headers for both, including ones cut short or pointing outside their data. The table
// also fixes which rule wins: a batch extension beats any content, ELF and script starts need the
// execute bit, and an MZ header counts only under .COM or .EXE.
const char* Name(FileKind kind) {
  switch (kind) {
    case FileKind::kBatch:
      return "batch";
    case FileKind::kHostProgram:
      return "host";
    case FileKind::kDosProgram:
      return "dos";
    case FileKind::kWindowsProgram:
      return "windows";
    case FileKind::kNotProgram:
      return "none";
  }
  // Reached only by a value outside the enumeration. With no default label, a compiler that warns
  // about switches can point out a kind added later.
  return "?";
}

// An MZ header of `size` bytes with the word at 0x18 and the long at 0x3C set,
// and `signature` written at `new_header` when that lies inside `size`.
std::vector<std::uint8_t> Mz(std::size_t size, std::uint16_t reloc, std::uint32_t new_header,
                             std::string_view signature = "", std::string_view magic = "MZ") {
  // The zero fill matters: bytes not set below, such as those after a two-letter signature, read
  // as 0.
  std::vector<std::uint8_t> head(size, 0);
  for (std::size_t i = 0; i < magic.size() && i < size; ++i) head[i] = magic[i];
  // Writes the low byte first and drops bytes that fall outside the buffer. 0x1000 at 0x3C becomes
  // 00 10 00 00, while a buffer of 0x3C bytes holds none of it, which is how the cut headers are
  // made.
  auto put = [&](std::size_t at, std::uint32_t value, int bytes) {
    for (int b = 0; b < bytes; ++b) {
      if (at + b < size) head[at + b] = static_cast<std::uint8_t>(value >> (8 * b));
    }
  };
  put(0x18, reloc, 2);
  put(0x3C, new_header, 4);
  // A string_view made from a literal ends at its first zero byte, so "PE\0\0" copies two letters
  // and the zeros come from the fill.
  for (std::size_t i = 0; i < signature.size(); ++i) {
    if (new_header + i < size) head[new_header + i] = signature[i];
  }
  return head;
}

// The same rule holds here: text passed as a plain literal must not contain a zero byte, or the
// rest is lost.
std::vector<std::uint8_t> Bytes(std::string_view text) {
  return {text.begin(), text.end()};
}

struct KindCase {
  const char* what;
  const char* ext;
  std::vector<std::uint8_t> head;
  bool executable;
  FileKind expect;
};
// Gives googletest a readable line for a failed case instead of a dump of the structure's bytes.
std::ostream& operator<<(std::ostream& os, const KindCase& c) {
  return os << c.what << " (" << c.ext << ", " << c.head.size() << " bytes"
            << (c.executable ? ", executable" : "") << ") -> " << Name(c.expect);
}

class ClassifyProgramTest : public ::testing::TestWithParam<KindCase> {};

TEST_P(ClassifyProgramTest, Kind) {
  const KindCase& c = GetParam();
  // Compared as names so that a failure shows, say, "dos" against "windows"; this works because
  // each kind has its own name.
  EXPECT_STREQ(Name(kvydos::ClassifyProgram(c.ext, c.head, c.executable)), Name(c.expect));
}

// The literal is split because E is a hexadecimal digit: written together, the escape would take
// it in as part of the number.
const std::vector<std::uint8_t> kElf = Bytes(
    "\x7f"
    "ELF\x02\x01\x01");
// Starts with none of the known signatures, so the extension alone decides: a DOS program as .COM,
// no program as .EXE.
const std::vector<std::uint8_t> kCom = {0xB4, 0x4C, 0xB0, 0x07, 0xCD, 0x21};  // exit 7

// Most MZ rows come in pairs around a limit. 27 bytes are too few for a header and 32 are enough;
// 0x3F at 0x18 means old style and 0x40 new style. With the new header at 0x80, 0x81 bytes cut the
// signature in half and 0x82 just hold it. When the new header can't be read, the result falls
// back to a DOS program, not to no program.
INSTANTIATE_TEST_SUITE_P(
    Table, ClassifyProgramTest,
    ::testing::Values(
        KindCase{"batch text", ".BAT", Bytes("@echo off\r\n"), false, FileKind::kBatch},
        KindCase{"batch that looks like ELF", ".BAT", kElf, true, FileKind::kBatch},
        KindCase{"empty batch", ".BAT", {}, false, FileKind::kBatch},
        KindCase{"ELF", "", kElf, true, FileKind::kHostProgram},
        KindCase{"ELF named .COM", ".COM", kElf, true, FileKind::kHostProgram},
        KindCase{"ELF named .COM, not executable", ".COM", kElf, false, FileKind::kNotProgram},
        KindCase{"script", "", Bytes("#!/bin/sh\n"), true, FileKind::kHostProgram},
        KindCase{"script named .EXE", ".EXE", Bytes("#!"), true, FileKind::kHostProgram},
        KindCase{"script, not executable", "", Bytes("#!/bin/sh\n"), false, FileKind::kNotProgram},
        KindCase{"executable text", "", Bytes("echo hi\n"), true, FileKind::kNotProgram},
        KindCase{"three bytes of ELF", ".COM",
                 Bytes("\x7f"
                       "EL"),
                 true, FileKind::kDosProgram},
        KindCase{"header-less .COM", ".COM", kCom, false, FileKind::kDosProgram},
        KindCase{"one-byte .COM", ".COM", {0xC3}, false, FileKind::kDosProgram},
        KindCase{"empty .COM", ".COM", {}, false, FileKind::kNotProgram},
        KindCase{"header-less .EXE", ".EXE", kCom, false, FileKind::kNotProgram},
        KindCase{"MZ", ".EXE", Mz(32, 0x1E, 0), false, FileKind::kDosProgram},
        KindCase{"ZM", ".EXE", Mz(32, 0x1E, 0, "", "ZM"), false, FileKind::kDosProgram},
        KindCase{"MZ named .COM", ".COM", Mz(32, 0x1E, 0), false, FileKind::kDosProgram},
        KindCase{"MZ without extension", "", Mz(32, 0x1E, 0), true, FileKind::kNotProgram},
        KindCase{"MZ named .TXT", ".TXT", Mz(32, 0x1E, 0), false, FileKind::kNotProgram},
        KindCase{"MZ cut short", ".EXE", Mz(27, 0x1E, 0), false, FileKind::kNotProgram},
        KindCase{"MZ only", ".EXE", Bytes("MZ"), false, FileKind::kNotProgram},
        KindCase{"PE", ".EXE", Mz(0x90, 0x40, 0x80, "PE\0\0"), false, FileKind::kWindowsProgram},
        KindCase{"NE", ".EXE", Mz(0x90, 0x40, 0x80, "NE"), false, FileKind::kWindowsProgram},
        KindCase{"PE named .COM", ".COM", Mz(0x90, 0x40, 0x80, "PE\0\0"), false,
                 FileKind::kWindowsProgram},
        KindCase{"LE extender", ".EXE", Mz(0x90, 0x40, 0x80, "LE"), false, FileKind::kDosProgram},
        KindCase{"LX extender", ".EXE", Mz(0x90, 0x40, 0x80, "LX"), false, FileKind::kDosProgram},
        KindCase{"PE but old-style header (word at 0x18 below 0x40)", ".EXE",
                 Mz(0x90, 0x3F, 0x80, "PE\0\0"), false, FileKind::kDosProgram},
        KindCase{"new-style header cut before 0x3C", ".EXE", Mz(0x3C, 0x40, 0), false,
                 FileKind::kDosProgram},
        KindCase{"new header past the end", ".EXE", Mz(0x90, 0x40, 0x1000, "PE"), false,
                 FileKind::kDosProgram},
        KindCase{"new header offset 0xFFFFFFFF", ".EXE", Mz(0x90, 0x40, 0xFFFFFFFF), false,
                 FileKind::kDosProgram},
        KindCase{"new header one byte before the end", ".EXE", Mz(0x81, 0x40, 0x80, "P"), false,
                 FileKind::kDosProgram},
        KindCase{"new header exactly at the end", ".EXE", Mz(0x82, 0x40, 0x80, "PE"), false,
                 FileKind::kWindowsProgram}));

// The file form reads the head itself, takes the execute bit from the file,
// and finds a new header that lies beyond the head.
class ClassifyProgramFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Has to be a writable array, because mkdtemp replaces the X characters in place with the name
    // it made.
    char tmpl[] = "/tmp/kvy_kind_XXXXXX";
    ASSERT_NE(::mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }

  // Writes the bytes to a file with the given mode and classifies it through a descriptor. The
  // file name has no extension, so the extension can only come from `ext`.
  FileKind Classify(const std::vector<std::uint8_t>& bytes, mode_t mode, std::string_view ext) {
    std::filesystem::path file = dir_ / "PROG";
    // Starts afresh, so neither the bytes nor the mode of an earlier call in the same test carry
    // over.
    std::filesystem::remove(file);
    {
      // The inner block closes the stream, which flushes it; otherwise the descriptor opened below
      // could see an empty or partial file.
      std::ofstream out(file, std::ios::binary);
      out.write(reinterpret_cast<const char*>(bytes.data()),
                static_cast<std::streamsize>(bytes.size()));
    }
    ::chmod(file.c_str(), mode);
    int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    // EXPECT rather than ASSERT, because ASSERT returns without a value and this function has to
    // return one.
    EXPECT_GE(fd, 0);
    FileKind kind = kvydos::ClassifyProgramFile(fd, ext);
    ::close(fd);
    return kind;
  }

  std::filesystem::path dir_;
};

TEST_F(ClassifyProgramFileTest, ExecuteBitComesFromTheFile) {
  EXPECT_EQ(Classify(kElf, 0755, ""), FileKind::kHostProgram);
  // The .COM extension does not turn an ELF file without the execute bit into a DOS program,
  // whereas the plain DOS program below needs no such bit.
  EXPECT_EQ(Classify(kElf, 0644, ".COM"), FileKind::kNotProgram);
  EXPECT_EQ(Classify(kCom, 0644, ".COM"), FileKind::kDosProgram);
}

TEST_F(ClassifyProgramFileTest, NewHeaderBeyondTheHead) {
  // Puts the signature 100 bytes past what the head holds, so it takes a second read to find it.
  // If the head were 512 bytes, the offset would be 612 and the first two files 616 bytes long.
  const std::uint32_t far = kvydos::kProgramHeadSize + 100;
  EXPECT_EQ(Classify(Mz(far + 4, 0x40, far, "PE\0\0"), 0644, ".EXE"), FileKind::kWindowsProgram);
  EXPECT_EQ(Classify(Mz(far + 4, 0x40, far, "LE"), 0644, ".EXE"), FileKind::kDosProgram);
  // Pointing past the end of the file.
  EXPECT_EQ(Classify(Mz(far - 10, 0x40, far), 0644, ".EXE"), FileKind::kDosProgram);
}

TEST_F(ClassifyProgramFileTest, UnreadableDescriptorIsNoProgram) {
  // Nothing can be read from -1, and the .COM extension alone must not be enough to make it a DOS
  // program.
  EXPECT_EQ(kvydos::ClassifyProgramFile(-1, ".COM"), FileKind::kNotProgram);
}

}  // namespace
}  // namespace kvytest
