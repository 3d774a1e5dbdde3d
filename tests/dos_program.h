// Tiny DOS programs that tests write themselves: a report program that
// writes "D:\FOLDER|tail" (its current drive and folder from int 21h
// functions 19h and 47h, then its command tail from the PSP) into OUT.TXT in
// its current folder and exits with a chosen code (int 21h function 4Ch);
// as a header-less .COM or behind a minimal MZ header; and MZ stubs whose
// extended header says Windows.
#pragma once

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

namespace kvytest {

// The file the report program writes in its current folder.
inline constexpr std::string_view kReportFile = "OUT.TXT";

// The report program as a .COM image (loaded at offset 100h).
inline std::vector<std::uint8_t> ReportProgram(std::uint8_t exit_code) {
  std::vector<std::uint8_t> c;
  c.reserve(128);
  auto add = [&c](std::initializer_list<std::uint8_t> bytes) {
    for (std::uint8_t b : bytes) c.push_back(b);
  };
  std::vector<std::size_t> buffer_refs;
  std::size_t name_ref = 0;
  add({0xB4, 0x19, 0xCD, 0x21});  // mov ah,19h; int 21h: AL = drive (0 = A)
  add({0x04, 0x41});              // add al,'A'
  add({0xBF, 0, 0});              // mov di,buffer
  buffer_refs.push_back(c.size() - 2);
  add({0xFC, 0xAA});                          // cld; stosb
  add({0xB8, 0x3A, 0x5C, 0xAB});              // mov ax,'\:'; stosw
  add({0x89, 0xFE});                          // mov si,di
  add({0xB4, 0x47, 0x30, 0xD2, 0xCD, 0x21});  // mov ah,47h; xor dl,dl; int 21h
  add({0x30, 0xC0, 0xB9, 0xFF, 0xFF});        // xor al,al; mov cx,0FFFFh
  add({0xF2, 0xAE, 0x4F});                    // repne scasb; dec di: DI at the NUL
  add({0xB0, 0x7C, 0xAA});                    // mov al,'|'; stosb
  add({0xBE, 0x81, 0x00});                    // mov si,81h
  add({0x8A, 0x0E, 0x80, 0x00, 0x30, 0xED});  // mov cl,[80h]; xor ch,ch
  add({0xF3, 0xA4, 0x57});                    // rep movsb; push di
  add({0xB4, 0x3C, 0x31, 0xC9, 0xBA, 0, 0});  // mov ah,3Ch; xor cx,cx; mov dx,name
  name_ref = c.size() - 2;
  add({0xCD, 0x21, 0x93, 0x59});  // int 21h; xchg ax,bx; pop cx
  add({0x81, 0xE9, 0, 0});        // sub cx,buffer
  buffer_refs.push_back(c.size() - 2);
  add({0xBA, 0, 0});  // mov dx,buffer
  buffer_refs.push_back(c.size() - 2);
  add({0xB4, 0x40, 0xCD, 0x21, 0xB4, 0x3E, 0xCD, 0x21});  // write; close
  add({0xB8, exit_code, 0x4C, 0xCD, 0x21});               // mov ax,4Cxxh; int 21h
  const std::size_t name = 0x100 + c.size();
  for (char ch : kReportFile) c.push_back(static_cast<std::uint8_t>(ch));
  c.push_back(0);
  const std::size_t buffer = 0x100 + c.size();
  auto put = [&c](std::size_t at, std::size_t value) {
    c[at] = static_cast<std::uint8_t>(value & 0xFF);
    c[at + 1] = static_cast<std::uint8_t>(value >> 8);
  };
  for (std::size_t at : buffer_refs) put(at, buffer);
  put(name_ref, name);
  return c;
}

// `code` behind a 32-byte MZ header that starts it at CS:0 with DS = PSP, so
// the offsets of a .COM image hold; 4 KB of stack and room above it.
inline std::vector<std::uint8_t> WithMzHeader(const std::vector<std::uint8_t>& code) {
  const std::size_t size = 32 + code.size();
  const std::uint16_t words[] = {0x5A4D,                                  // "MZ"
                                 static_cast<std::uint16_t>(size % 512),  // bytes on the last page
                                 static_cast<std::uint16_t>((size + 511) / 512),  // pages
                                 0,
                                 2,  // relocations, header paragraphs
                                 0x0100,
                                 0xFFFF,  // least and most extra paragraphs
                                 0,
                                 0x0FFE,
                                 0,  // SS, SP, checksum
                                 0,
                                 0,  // IP, CS
                                 0x1C,
                                 0};  // relocation table, overlay
  std::vector<std::uint8_t> out;
  for (std::uint16_t w : words) {
    out.push_back(static_cast<std::uint8_t>(w & 0xFF));
    out.push_back(static_cast<std::uint8_t>(w >> 8));
  }
  out.resize(32, 0);
  out.insert(out.end(), code.begin(), code.end());
  return out;
}

// An MZ stub whose extended header (at 80h) starts with `signature`.
inline std::vector<std::uint8_t> MzWithNewHeader(std::string_view signature) {
  std::vector<std::uint8_t> out = WithMzHeader({0xB8, 0x01, 0x4C, 0xCD, 0x21});
  out.resize(0x80, 0);
  out[0x18] = 0x40;
  out[0x3C] = 0x80;
  for (char ch : signature) out.push_back(static_cast<std::uint8_t>(ch));
  out.resize(0xC0, 0);
  return out;
}

inline void WriteBytes(const std::filesystem::path& file, const std::vector<std::uint8_t>& bytes) {
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
}

inline std::string ReadText(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

}  // namespace kvytest
