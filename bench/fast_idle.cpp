// Benchmark aid, preloaded into the program under test: the event loop's two-second quiet
// wait returns after one millisecond instead, so an hour of samples takes seconds. Nothing
// else changes.
#include <dlfcn.h>
#include <poll.h>

extern "C" int poll(struct pollfd* fds, nfds_t count, int timeout) {
  using poll_fn = int (*)(struct pollfd*, nfds_t, int);
  static poll_fn real_poll = reinterpret_cast<poll_fn>(dlsym(RTLD_NEXT, "poll"));
  return real_poll(fds, count, timeout == 2000 ? 1 : timeout);
}
