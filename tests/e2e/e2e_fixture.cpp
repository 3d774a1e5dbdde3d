// The part of the launcher session that speaks to the X server itself: kept
// out of the header, as Xlib's macros (None, Status, Bool ...) would clash
// with what the tests include.
#include "e2e/e2e_fixture.h"

#include <X11/Xlib.h>

namespace kvytest {
namespace e2e {

bool LauncherSession::CloseWindow(const std::string& id) {
  Display* display = XOpenDisplay(xvfb_->Display().c_str());
  if (display == nullptr) return false;
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.window = std::stoul(id);
  event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
  event.xclient.format = 32;
  event.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
  event.xclient.data.l[1] = CurrentTime;
  const Status sent = XSendEvent(display, event.xclient.window, False, NoEventMask, &event);
  XCloseDisplay(display);
  return sent != 0;
}

}  // namespace e2e
}  // namespace kvytest
