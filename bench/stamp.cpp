// The program a button starts in the whole-launcher figures: its first act
// writes the wall clock (CLOCK_REALTIME, nanoseconds) to the file named by
// KVY_STAMP_FILE.
#include <time.h>

#include <cstdio>
#include <cstdlib>

int main() {
  timespec t{};
  clock_gettime(CLOCK_REALTIME, &t);
  const char* file = std::getenv("KVY_STAMP_FILE");
  if (file == nullptr) return 1;
  std::FILE* out = std::fopen(file, "w");
  if (out == nullptr) return 1;
  std::fprintf(out, "%lld\n", static_cast<long long>(t.tv_sec) * 1'000'000'000LL + t.tv_nsec);
  return std::fclose(out) == 0 ? 0 : 1;
}
