// SPDX-License-Identifier: MIT
// Test aid, preloaded into the program under test: a hand-off with the test at three calls,
// the background worker's first timed wait (poll), its window capture (XGetImage) and the
// main thread's XCloseDisplay. In the folder named by STALLVIZ_TEST_HANDOFF, each of them
// leaves NAME.reached, which holds the calling thread's id, the first time it comes; one named
// in STALLVIZ_TEST_HOLD then waits until the test creates NAME.go. Nothing else changes: every
// call goes on to the real one.
#include <X11/Xlib.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

namespace {

using poll_fn = int (*)(struct pollfd*, nfds_t, int);
using get_image_fn = XImage* (*)(Display*, Drawable, int, int, unsigned, unsigned, unsigned long,
                                 int);
using close_display_fn = int (*)(Display*);

// Set when the preload is loaded, once every library of the program is in place.
const poll_fn real_poll = reinterpret_cast<poll_fn>(dlsym(RTLD_NEXT, "poll"));
const get_image_fn real_get_image = reinterpret_cast<get_image_fn>(dlsym(RTLD_NEXT, "XGetImage"));
const close_display_fn real_close_display =
    reinterpret_cast<close_display_fn>(dlsym(RTLD_NEXT, "XCloseDisplay"));

bool poll_seen = false;
bool get_image_seen = false;
bool close_display_seen = false;

bool first_time(bool& seen) { return !__atomic_exchange_n(&seen, true, __ATOMIC_SEQ_CST); }

bool on_worker_thread() { return gettid() != getpid(); }

bool held(const char* name) {
  const char* holds = std::getenv("STALLVIZ_TEST_HOLD");
  const std::size_t length = std::strlen(name);
  for (const char* at = holds; at && (at = std::strstr(at, name)); at += length) {
    const bool starts = at == holds || at[-1] == ' ';
    const bool ends = at[length] == '\0' || at[length] == ' ';
    if (starts && ends) return true;
  }
  return false;
}

bool exists(const char* dir, const char* name, const char* suffix) {
  char path[4096];
  std::snprintf(path, sizeof path, "%s/%s.%s", dir, name, suffix);
  return access(path, F_OK) == 0;
}

// NAME.reached appears whole, the thread's id in it, by a rename.
void mark_reached(const char* dir, const char* name) {
  char draft[4096];
  char path[4096];
  std::snprintf(draft, sizeof draft, "%s/%s.draft", dir, name);
  std::snprintf(path, sizeof path, "%s/%s.reached", dir, name);
  const int fd = open(draft, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return;
  char thread[32];
  const int length = std::snprintf(thread, sizeof thread, "%d\n", static_cast<int>(gettid()));
  const bool written = write(fd, thread, static_cast<std::size_t>(length)) == length;
  close(fd);
  if (written) rename(draft, path);
}

void hand_off(const char* name) {
  const char* dir = std::getenv("STALLVIZ_TEST_HANDOFF");
  if (!dir) return;
  mark_reached(dir, name);
  if (!held(name)) return;
  const timespec pause{0, 5000000};
  while (!exists(dir, name, "go")) nanosleep(&pause, nullptr);
}

}  // namespace

// The worker's wait watches its stop pipe alone, with a timeout; Xlib's own polls have none.
extern "C" int poll(struct pollfd* fds, nfds_t count, int timeout) {
  if (count == 1 && timeout > 0 && on_worker_thread() && first_time(poll_seen)) hand_off("poll");
  return real_poll(fds, count, timeout);
}

extern "C" XImage* XGetImage(Display* display, Drawable drawable, int x, int y, unsigned width,
                             unsigned height, unsigned long planes, int format) {
  if (on_worker_thread() && first_time(get_image_seen)) hand_off("XGetImage");
  return real_get_image(display, drawable, x, y, width, height, planes, format);
}

extern "C" int XCloseDisplay(Display* display) {
  if (first_time(close_display_seen)) hand_off("XCloseDisplay");
  return real_close_display(display);
}
