// Small helpers for tests of the store and the run flow: host files read and
// written whole, and page records whose every entry is recognisable.
#pragma once

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "store/store.h"

namespace kvytest {

inline std::string ReadHostFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline void WriteHostFile(const std::filesystem::path& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

inline std::string BytesOf(const kvy::PageRecord& record) {
  return {reinterpret_cast<const char*>(&record), sizeof record};
}

// Page `page` with every entry filled: "P<page>E<entry>" in all four fields,
// and the character bytes behind the lengths filled with junk that a reader
// must not show.
inline kvy::PageRecord MakePage(int page, char junk = '#') {
  kvy::PageRecord record;
  std::memset(static_cast<void*>(&record), junk, sizeof record);
  for (int e = 0; e < 21; ++e) {
    const std::string text = "P" + std::to_string(page) + "E" + std::to_string(e);
    kvy::ButtonEntry& entry = record.Entries[e];
    entry.Name.Assign(text);
    entry.Directory.Assign("C:\\" + text);
    entry.FileName.Assign(text + ".EXE");
    entry.Parameters.Assign("/" + text);
  }
  return record;
}

// The 30 records made by MakePage, cut to `size` or padded with `pad`.
inline std::string MakeDataFile(std::size_t size = 157500, char pad = 'Z') {
  std::string bytes;
  for (int p = 0; p < 30; ++p) bytes += BytesOf(MakePage(p));
  bytes.resize(size, pad);
  return bytes;
}

}  // namespace kvytest
