// Compiles the small font's glyph source into LITT.CHR.
//
//   mkchr fonts/litt.glyphs LITT.CHR
//
// The glyph source is a text file; platform/glyph_source.h gives its syntax
// and compiles it. A fault is reported as FILE:LINE: message and gives exit
// code 1; a wrong command line gives 2.
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/glyph_source.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "usage: mkchr GLYPHS OUT\n";
    return 2;
  }
  const std::string name = argv[1];
  std::ifstream in(name, std::ios::binary);
  if (!in) {
    std::cerr << name << ":0: cannot read the glyph source\n";
    return 1;
  }
  const std::string text{std::istreambuf_iterator<char>(in), {}};
  const pc::CompiledGlyphs compiled = pc::CompileGlyphSource(text);
  if (!compiled.font) {
    std::cerr << name << ":" << compiled.error.line << ": " << compiled.error.message << "\n";
    return 1;
  }

  const std::vector<std::uint8_t>& bytes = compiled.file;
  std::ofstream out(argv[2], std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
  out.close();
  if (!out) {
    std::cerr << "cannot write " << argv[2] << "\n";
    return 1;
  }
  return 0;
}
