// SPDX-License-Identifier: MIT
// The main thread's event loop: drain the queue, dispatch, and sample after two quiet seconds.
// The consoles (while lines wait for a slow reader), the trigger descriptors and the notifier's
// session bus are polled beside the X connection; they are answered in the wait without
// shortening or lengthening it.
#include "app/event_loop.h"

#include <poll.h>

#include <cmath>
#include <cstdio>
#include <iterator>
#include <vector>

#include "app/input_dispatch.h"
#include "app/main_window.h"
#include "app/notifier.h"
#include "app/ranking_window.h"
#include "app/redraw.h"
#include "app/window_attention.h"
#include "frame/background_worker.h"
#include "frame/frame_state.h"
#include "pressure/bursts.h"
#include "pressure/live_watch.h"
#include "pressure/sample_history.h"
#include "pressure/sources/sample_source.h"
#include "pressure/trigger_set.h"
#include "toolkit/backing_store.h"

namespace {

// The consoles the wait drains while they hold lines for a slow reader.
ConsoleOutput* const consoles[] = {&console_output, &error_output};
constexpr std::size_t console_count = std::size(consoles);

// What the quiet wait polls, one row per descriptor: the X connection first, each console
// while it holds lines for a slow reader, the armed triggers in the order of pressure_triggers
// from `first_trigger` on, and last the notifier's bus while it has one.
struct WatchedDescriptors {
  std::vector<pollfd> fds;
  std::size_t console_rows[console_count] = {};  // 0: that console is not watched
  std::size_t first_trigger = 0;
  bool bus = false;  // then the last row is the bus's
};
constexpr std::size_t x_connection_row = 0;

void fill_watched(WatchedDescriptors& watched) {
  watched.fds.clear();
  watched.fds.push_back(pollfd{ConnectionNumber(display), POLLIN, 0});
  for (std::size_t c = 0; c < console_count; ++c) {
    const int fd = console_descriptor_to_drain(*consoles[c]);
    watched.console_rows[c] = fd >= 0 ? watched.fds.size() : 0;
    if (fd >= 0) watched.fds.push_back(pollfd{fd, POLLOUT, 0});
  }
  watched.first_trigger = watched.fds.size();
  for (const ArmedTrigger& trigger : pressure_triggers.armed)
    watched.fds.push_back(pollfd{trigger.fd, POLLPRI, 0});
  short bus_events = 0;
  const int bus = notifier_descriptor(bus_events);
  watched.bus = bus >= 0;
  if (watched.bus) watched.fds.push_back(pollfd{bus, bus_events, 0});
}

bool bus_has_news(const WatchedDescriptors& watched) {
  return watched.bus && watched.fds.back().revents != 0;
}

void drain_ready_consoles(const WatchedDescriptors& watched) {
  for (std::size_t c = 0; c < console_count; ++c) {
    const std::size_t row = watched.console_rows[c];
    if (row != 0 && watched.fds[row].revents != 0) drain_console(*consoles[c]);
  }
}

TriggerNews news_of(const WatchedDescriptors& watched, std::size_t trigger) {
  return trigger_news(watched.fds[watched.first_trigger + trigger].revents);
}

void handle_expose(const XExposeEvent& event) {
  if (!expose_from_backing(display, main_window, event.x, event.y, event.width, event.height)) {
    window_shows_frame = false;
    redraw_all();
  }
}

bool is_close_request(const XClientMessageEvent& event) {
  return static_cast<Atom>(event.data.l[0]) == wm_delete_atom;
}

// True when the event was the window manager's close request for the main window.
bool dispatch_event(XEvent& event) {
  if (ranking_takes_event(event)) return false;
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
    case FocusIn:
    case FocusOut: note_focus_change(event.xfocus); break;
    case ClientMessage: return is_close_request(event.xclient);
    default: break;
  }
  return false;
}

// True when a burst was recorded.
bool answer_bursts(const WatchedDescriptors& watched) {
  bool any = false;
  for (std::size_t i = 0; i < pressure_triggers.armed.size(); ++i) {
    if (news_of(watched, i) != TriggerNews::burst) continue;
    const double now = monotonic_seconds();
    record_burst(main_pressure, pressure_triggers.armed[i].rule, now);
    notice_burst(pressure_triggers.armed[i].rule, now);
    any = true;
  }
  return any;
}

// From the last row back, so that the rows before keep their triggers.
void drop_lost_triggers(const WatchedDescriptors& watched) {
  for (std::size_t i = pressure_triggers.armed.size(); i-- > 0;) {
    if (news_of(watched, i) != TriggerNews::lost) continue;
    std::fputs(format_trigger_lost(pressure_triggers.armed[i].rule).c_str(), main_pressure.err);
    disarm_trigger(pressure_triggers, i);
  }
  note_armed_triggers(pressure_state, pressure_triggers);
}

void answer_triggers(const WatchedDescriptors& watched) {
  if (pressure_triggers.armed.empty()) return;
  if (answer_bursts(watched)) {
    call_attention_for_burst();
    redraw_all();
  }
  drop_lost_triggers(watched);
}

int milliseconds_until(double deadline) {
  return static_cast<int>(std::ceil((deadline - monotonic_seconds()) * 1000));
}

// The idle timeout, or the notifier's when it comes first.
int wait_limit(int timeout) {
  const int notifier_limit = notifier_timeout_ms();
  return notifier_limit >= 0 && notifier_limit < timeout ? notifier_limit : timeout;
}

// Waits for X traffic or the idle timeout; true when the timeout passed without X traffic.
// Trigger bursts and the notifier's bus on the way are answered, and the wait goes on for what
// remains of it.
bool wait_quietly(WatchedDescriptors& watched) {
  const double deadline = monotonic_seconds() + idle_timeout_ms / 1000.0;
  int timeout = idle_timeout_ms;
  for (;;) {
    fill_watched(watched);
    const int limit = wait_limit(timeout);
    const int ready = poll(watched.fds.data(), watched.fds.size(), limit);
    if (ready < 0) return false;
    if (ready == 0 && limit == timeout) {
      serve_notifier(false);
      return true;
    }
    // Before anything else: the poll that reports a burst has taken it from the kernel.
    answer_triggers(watched);
    drain_ready_consoles(watched);
    serve_notifier(bus_has_news(watched));
    // Answering may have read events off the connection into Xlib's queue, out of poll's sight.
    if (watched.fds[x_connection_row].revents != 0 || XQLength(display) > 0) return false;
    timeout = milliseconds_until(deadline);
    if (timeout <= 0) return true;
  }
}

}  // namespace

int run_event_loop() {
  WatchedDescriptors watched;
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
    if (wait_quietly(watched) && pressure_state.live_watch_on) {
      take_samples(main_pressure);
      notice_tick(pressure_state);
      redraw_all();
      ranking_tick();
    }
  }
}
