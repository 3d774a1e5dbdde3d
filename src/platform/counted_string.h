// A string of fixed capacity held as one length byte followed by the character
// bytes, exactly as it is laid out in memory and in the launcher's files.
// Only the first `length` bytes count. A length byte above the capacity (a
// damaged or hand-edited file) is read as the capacity, so no access ever
// reaches past the field.
#pragma once

#include <algorithm>
#include <array>
#include <compare>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace pc {

template <std::size_t N>
struct CountedString {
  static_assert(N >= 1 && N <= 255, "a length byte holds at most 255");
  static constexpr std::size_t kCapacity = N;

  std::uint8_t length = 0;
  std::array<char, N> chars{};

  CountedString() = default;
  CountedString(std::string_view text) { Assign(text); }  // NOLINT: implicit on purpose

  // The characters that count, never more than the capacity.
  std::size_t Size() const { return std::min<std::size_t>(length, N); }
  bool Empty() const { return Size() == 0; }
  std::string_view View() const { return {chars.data(), Size()}; }
  std::string Str() const { return std::string(View()); }
  char operator[](std::size_t i) const { return chars[i]; }

  // Replaces the text; longer text keeps its first N characters. The bytes
  // behind the new length are left as they are.
  void Assign(std::string_view text) {
    const std::size_t n = std::min(text.size(), N);
    std::copy_n(text.data(), n, chars.data());
    length = static_cast<std::uint8_t>(n);
  }
  template <std::size_t M>
  void Assign(const CountedString<M>& other) {
    Assign(other.View());
  }
  // Appends one character when there is room; false when full.
  bool Append(char c) {
    if (Size() >= N) return false;
    chars[Size()] = c;
    length = static_cast<std::uint8_t>(Size() + 1);
    return true;
  }
  void RemoveLast() {
    if (Size() > 0) length = static_cast<std::uint8_t>(Size() - 1);
  }
  void Clear() { length = 0; }
};

// Byte-wise comparison on unsigned codes; a proper prefix sorts first.
inline int CompareBytes(std::string_view a, std::string_view b) {
  const std::size_t n = std::min(a.size(), b.size());
  for (std::size_t i = 0; i < n; ++i) {
    const auto ca = static_cast<unsigned char>(a[i]);
    const auto cb = static_cast<unsigned char>(b[i]);
    if (ca != cb) return ca < cb ? -1 : 1;
  }
  if (a.size() == b.size()) return 0;
  return a.size() < b.size() ? -1 : 1;
}

template <std::size_t N, std::size_t M>
bool operator==(const CountedString<N>& a, const CountedString<M>& b) {
  return a.View() == b.View();
}
template <std::size_t N>
bool operator==(const CountedString<N>& a, std::string_view b) {
  return a.View() == b;
}

static_assert(sizeof(CountedString<40>) == 41);
static_assert(sizeof(CountedString<67>) == 68);
static_assert(sizeof(CountedString<12>) == 13);
static_assert(sizeof(CountedString<127>) == 128);

}  // namespace pc
