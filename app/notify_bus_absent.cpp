// SPDX-License-Identifier: MIT
// The notification calls in a build without sd-bus: nothing opens, so nothing is ever sent.
#include "app/notify_bus.h"

struct NotifyBus {};

bool notify_bus_built_in() { return false; }

NotifyBus* open_notify_bus(const NotifyBusListener&, std::string& error) {
  error = "this stallviz was built without desktop notifications";
  return nullptr;
}

void close_notify_bus(NotifyBus*) {}
int notify_bus_descriptor(NotifyBus&, short&) { return -1; }
int notify_bus_timeout_ms(NotifyBus&) { return -1; }
bool serve_notify_bus(NotifyBus&, std::string&) { return true; }

bool send_notify(NotifyBus&, const Notice&, std::uint32_t, void*, std::string& error) {
  error = "this stallviz was built without desktop notifications";
  return false;
}

bool send_close(NotifyBus&, std::uint32_t, std::string& error) {
  error = "this stallviz was built without desktop notifications";
  return false;
}
