// SPDX-License-Identifier: MIT
// A notification server that never answers, for the tests and the benchmarks: it owns
// org.freedesktop.Notifications on the session bus of DBUS_SESSION_BUS_ADDRESS and takes every
// call to it without a reply, until it is killed. Prints "owned" once it holds the name, and
// then the member of every call it takes ("Notify").
#include <systemd/sd-bus.h>

#include <cstdint>
#include <cstdio>

namespace {

// Handled, so sd-bus neither answers nor refuses it.
int swallow_calls(sd_bus_message* message, void*, sd_bus_error*) {
  if (!sd_bus_message_is_method_call(message, nullptr, nullptr)) return 0;
  std::printf("%s\n", sd_bus_message_get_member(message));
  std::fflush(stdout);
  return 1;
}

}  // namespace

int main() {
  sd_bus* bus = nullptr;
  if (sd_bus_open_user(&bus) < 0) return 1;
  if (sd_bus_add_filter(bus, nullptr, swallow_calls, nullptr) < 0) return 1;
  if (sd_bus_request_name(bus, "org.freedesktop.Notifications", 0) < 0) return 1;
  std::puts("owned");
  std::fflush(stdout);
  for (;;) {
    const int r = sd_bus_process(bus, nullptr);
    if (r < 0) return 1;
    if (r == 0 && sd_bus_wait(bus, UINT64_MAX) < 0) return 1;
  }
}
