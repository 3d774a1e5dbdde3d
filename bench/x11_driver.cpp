// The user's side of the whole-launcher figures, on the X server itself:
// pointer motion at a given rate, a press held for a given time and its
// release, and the moment given pixels of a window are on the screen, read
// back from the server. XTest is loaded at run time (only its library is
// needed, not its headers).
//
//   bench_x11_driver move RATE SECONDS TITLE      motion over the window
//   bench_x11_driver click TITLE X Y HOLD_MS      prints the release (CLOCK_REALTIME ns)
//   bench_x11_driver watch TITLE X,Y=RRGGBB... -- COMMAND ARGS...
//       starts COMMAND (output to /dev/null) in a process group of its own,
//       prints the ms from its start until every probe (window pixels) shows
//       its colour, then ends the group; exit 1 when that does not happen
//       within 20 s.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

extern char** environ;

namespace {

std::int64_t Now(clockid_t clock = CLOCK_MONOTONIC) {
  timespec t{};
  clock_gettime(clock, &t);
  return std::int64_t{t.tv_sec} * 1'000'000'000 + t.tv_nsec;
}

void SleepUntil(std::int64_t ns) {
  timespec t{static_cast<time_t>(ns / 1'000'000'000), static_cast<long>(ns % 1'000'000'000)};
  clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &t, nullptr);
}

using FakeMotion = int (*)(Display*, int, int, int, unsigned long);
using FakeButton = int (*)(Display*, unsigned, Bool, unsigned long);
FakeMotion fake_motion = nullptr;
FakeButton fake_button = nullptr;

bool LoadXTest() {
  void* lib = dlopen("libXtst.so.6", RTLD_NOW);
  if (lib == nullptr) return false;
  fake_motion = reinterpret_cast<FakeMotion>(dlsym(lib, "XTestFakeMotionEvent"));
  fake_button = reinterpret_cast<FakeButton>(dlsym(lib, "XTestFakeButtonEvent"));
  return fake_motion != nullptr && fake_button != nullptr;
}

// A mapped window titled exactly `title`, searched depth first.
std::optional<Window> FindWindow(Display* d, Window w, const char* title) {
  char* name = nullptr;
  if (XFetchName(d, w, &name) != 0 && name != nullptr) {
    const bool same = std::strcmp(name, title) == 0;
    XFree(name);
    XWindowAttributes a{};
    if (same && XGetWindowAttributes(d, w, &a) != 0 && a.map_state == IsViewable) return w;
  }
  Window root = 0;
  Window parent = 0;
  Window* children = nullptr;
  unsigned count = 0;
  if (XQueryTree(d, w, &root, &parent, &children, &count) == 0) return std::nullopt;
  std::optional<Window> found;
  for (unsigned i = count; i-- > 0 && !found;) found = FindWindow(d, children[i], title);
  if (children != nullptr) XFree(children);
  return found;
}

struct Box {
  int x = 0, y = 0, w = 0, h = 0;
};

// Where window `w` lies on the root window, while it is mapped.
std::optional<Box> PlaceOf(Display* d, Window w) {
  XWindowAttributes a{};
  if (XGetWindowAttributes(d, w, &a) == 0 || a.map_state != IsViewable) return std::nullopt;
  int x = 0;
  int y = 0;
  Window child = 0;
  XTranslateCoordinates(d, w, DefaultRootWindow(d), 0, 0, &x, &y, &child);
  return Box{x, y, a.width, a.height};
}

// The window's place on the root window.
std::optional<Box> Place(Display* d, const char* title) {
  const auto w = FindWindow(d, DefaultRootWindow(d), title);
  if (!w) return std::nullopt;
  XWindowAttributes a{};
  XGetWindowAttributes(d, *w, &a);
  int x = 0;
  int y = 0;
  Window child = 0;
  XTranslateCoordinates(d, *w, DefaultRootWindow(d), 0, 0, &x, &y, &child);
  return Box{x, y, a.width, a.height};
}

int Move(Display* d, double rate, double seconds, const char* title) {
  const auto box = Place(d, title);
  if (!box) return std::fprintf(stderr, "no window %s\n", title), 1;
  const std::int64_t start = Now();
  const auto period = static_cast<std::int64_t>(1e9 / rate);
  const long count = std::lround(rate * seconds);
  // A circle inside the window's middle half, so every event is a new
  // position inside the window.
  for (long i = 0; i < count; ++i) {
    const double a = 2 * M_PI * double(i % 997) / 997.0;
    const int x = box->x + box->w / 2 + static_cast<int>(box->w / 4 * std::cos(a));
    const int y = box->y + box->h / 2 + static_cast<int>(box->h / 4 * std::sin(a));
    fake_motion(d, -1, x, y, 0);
    XFlush(d);
    SleepUntil(start + (i + 1) * period);
  }
  XSync(d, False);
  return 0;
}

int Click(Display* d, const char* title, int x, int y, int hold_ms) {
  const auto box = Place(d, title);
  if (!box) return std::fprintf(stderr, "no window %s\n", title), 1;
  fake_motion(d, -1, box->x + x, box->y + y, 0);
  XSync(d, False);
  SleepUntil(Now() + 200'000'000);
  fake_button(d, 1, True, 0);
  XSync(d, False);
  SleepUntil(Now() + std::int64_t{hold_ms} * 1'000'000);
  fake_button(d, 1, False, 0);
  XSync(d, False);
  std::printf("%lld\n", static_cast<long long>(Now(CLOCK_REALTIME)));
  return 0;
}

struct Probe {
  int x = 0, y = 0;
  unsigned long rgb = 0;
};

int Watch(Display* d, const char* title, const std::vector<Probe>& probes, char** command) {
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP);
  posix_spawnattr_setpgroup(&attr, 0);
  posix_spawn_file_actions_t quiet;
  posix_spawn_file_actions_init(&quiet);
  posix_spawn_file_actions_addopen(&quiet, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&quiet, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid = -1;
  const std::int64_t start = Now();
  if (posix_spawnp(&pid, command[0], &quiet, &attr, command, environ) != 0) return 1;
  posix_spawnattr_destroy(&attr);
  posix_spawn_file_actions_destroy(&quiet);
  // The window, once found, is only asked where it is: each look costs the
  // same few round trips whichever program is watched.
  Window window = None;
  bool seen = false;
  while (!seen && Now() - start < 20'000'000'000) {
    if (window == None) window = FindWindow(d, DefaultRootWindow(d), title).value_or(None);
    const auto box = window != None ? PlaceOf(d, window) : std::nullopt;
    if (!box) window = None;
    seen = box.has_value();
    for (const Probe& p : probes) {
      if (!seen) break;
      XImage* image =
          XGetImage(d, DefaultRootWindow(d), box->x + p.x, box->y + p.y, 1, 1, AllPlanes, ZPixmap);
      seen = image != nullptr && (XGetPixel(image, 0, 0) & 0xFFFFFF) == p.rgb;
      if (image != nullptr) XDestroyImage(image);
    }
    if (!seen) SleepUntil(Now() + 200'000);
  }
  const std::int64_t at = Now();
  kill(-pid, SIGTERM);
  int status = 0;
  waitpid(pid, &status, 0);
  if (!seen) return std::fprintf(stderr, "the pixels never showed\n"), 1;
  std::printf("%.2f\n", double(at - start) / 1e6);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  Display* d = XOpenDisplay(nullptr);
  // A window that goes while it is looked at answers with an error: it is
  // then no longer there, which the calls' results already tell.
  XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
  if (d == nullptr || !LoadXTest()) return std::fputs("no X server or no XTest\n", stderr), 1;
  const std::string verb = argc > 1 ? argv[1] : "";
  if (verb == "move" && argc == 5) return Move(d, std::atof(argv[2]), std::atof(argv[3]), argv[4]);
  if (verb == "click" && argc == 6) {
    return Click(d, argv[2], std::atoi(argv[3]), std::atoi(argv[4]), std::atoi(argv[5]));
  }
  if (verb == "watch" && argc > 4) {
    std::vector<Probe> probes;
    int i = 3;
    for (; i < argc && std::strcmp(argv[i], "--") != 0; ++i) {
      Probe p;
      if (std::sscanf(argv[i], "%d,%d=%lx", &p.x, &p.y, &p.rgb) != 3) return 2;
      probes.push_back(p);
    }
    if (i + 1 >= argc) return 2;
    return Watch(d, argv[2], probes, argv + i + 1);
  }
  std::fputs("usage: see the top of bench/x11_driver.cpp\n", stderr);
  return 2;
}
