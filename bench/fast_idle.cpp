// SPDX-License-Identifier: MIT
// Benchmark aid, preloaded into the program under test: the event loop's two-second quiet
// wait only looks whether X traffic is waiting and returns at once, so a sample follows the
// last as soon as client and server are done with it and a week of samples takes minutes. With
// STALLVIZ_BENCH_FAST_WAITS=N only the first N quiet waits are shortened, and the program
// then ticks at its own pace again. Nothing else changes.
#include <dlfcn.h>
#include <poll.h>

#include <cstdlib>

namespace {

using poll_fn = int (*)(struct pollfd*, nfds_t, int);

long fast_waits_from_environment() {
  const char* limit = std::getenv("STALLVIZ_BENCH_FAST_WAITS");
  return limit ? std::atol(limit) : -1;  // -1: no limit
}

// Set when the preload is loaded (no function-level statics: their guards would need the
// C++ runtime, which would then count in the resident memory measured).
const poll_fn real_poll = reinterpret_cast<poll_fn>(dlsym(RTLD_NEXT, "poll"));
long fast_waits_left = fast_waits_from_environment();

}  // namespace

extern "C" int poll(struct pollfd* fds, nfds_t count, int timeout) {
  if (timeout != 2000 || fast_waits_left == 0) return real_poll(fds, count, timeout);
  int ready = real_poll(fds, count, 0);
  if (ready == 0 && fast_waits_left > 0) --fast_waits_left;
  return ready;
}
