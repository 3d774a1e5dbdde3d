// Compiles the small font's glyph source into LITT.CHR (placeholder).
#include <fstream>

int main(int argc, char** argv) {
  if (argc != 3) return 2;
  std::ofstream out(argv[2], std::ios::binary);
  out << "placeholder";
  return out ? 0 : 1;
}
