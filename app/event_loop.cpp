// The main thread's event loop: drain the queue, dispatch, and sample after two quiet seconds.
#include "app/event_loop.h"

#include <poll.h>

#include <algorithm>
#include <chrono>

#include "app/input_dispatch.h"
#include "app/main_window.h"
#include "app/redraw.h"
#include "frame/background_worker.h"
#include "frame/frame_state.h"
#include "pressure/live_watch.h"
#include "pressure/sample_history.h"
#include "toolkit/backing_store.h"

namespace {

constexpr int idle_timeout_ms = 2000;

void handle_expose(const XExposeEvent& event) {
  if (!expose_from_backing(display, main_window, event.x, event.y, event.width, event.height)) {
    window_shows_frame = false;
    redraw_all();
  }
}

bool is_close_request(const XClientMessageEvent& event) {
  return static_cast<Atom>(event.data.l[0]) == wm_delete_atom;
}

// True when the event was the window manager's close request.
bool dispatch_event(XEvent& event) {
  switch (event.type) {
    case KeyPress: dispatch_key(event.xkey); break;
    case ButtonPress: dispatch_press(event.xbutton); break;
    case ButtonRelease: dispatch_release(event.xbutton); break;
    case MotionNotify: dispatch_motion(event.xmotion); break;
    case Expose: handle_expose(event.xexpose); break;
    case ConfigureNotify:
      // Only remembered, so the next frame is composed at the window's new size.
      window_width = event.xconfigure.width;
      window_height = event.xconfigure.height;
      break;
    case ClientMessage: return is_close_request(event.xclient);
    default: break;
  }
  return false;
}

int milliseconds_until(std::chrono::steady_clock::time_point end) {
  auto left = std::chrono::ceil<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
  return static_cast<int>(std::max<std::chrono::milliseconds::rep>(left.count(), 0));
}

// Waits for X traffic or the idle timeout; true when the timeout passed in silence. Console
// lines queued for a slow reader are written whenever it takes more, which is not traffic.
bool wait_quietly() {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(idle_timeout_ms);
  for (int timeout = idle_timeout_ms;; timeout = milliseconds_until(end)) {
    pollfd watched[2] = {{ConnectionNumber(display), POLLIN, 0},
                         {console_descriptor_to_drain(console_output), POLLOUT, 0}};
    const int ready = poll(watched, watched[1].fd >= 0 ? 2 : 1, timeout);
    if (ready == 0) return true;
    if (ready < 0 || watched[0].revents != 0) return false;
    drain_console(console_output);
  }
}

}  // namespace

int run_event_loop() {
  for (;;) {
    while (XPending(display)) {
      XEvent event;
      XNextEvent(display, &event);
      if (dispatch_event(event)) {
        release_worker_display();  // a capture in progress ends first; none starts after
        XCloseDisplay(display);
        main_context.styles.clear();
        return 0;
      }
    }
    if (wait_quietly() && pressure_state.live_watch_on) {
      take_live_sample(main_pressure);
      redraw_all();
    }
  }
}
