// SPDX-License-Identifier: MIT
// The session bus as desktop notices need it, through the notification module's calls: Notify
// and CloseNotification of org.freedesktop.Notifications, sent without waiting; their answers
// and the server's NotificationClosed come back through the listener from serve_notify_bus,
// which the event loop calls when the bus's descriptor is ready or its timeout has come.
#pragma once

#include <cstdint>
#include <string>

#include "app/notify_module.h"
#include "pressure/notify_conditions.h"

// Whether this build made the notification module.
bool notify_module_built();

// The module's calls, from the module beside the program (installed, or in the build tree);
// null with the reason when it cannot be loaded. The module stays loaded.
const NotifyBusCalls* load_notify_module(std::string& error);

// One connection through the module; `bus` is null while there is none.
struct NotifyConnection {
  const NotifyBusCalls* calls = nullptr;
  NotifyBus* bus = nullptr;
};

// A connection on its way (it is set up in serve_notify_bus); false with the reason when there
// is no session bus to reach.
bool open_notify_bus(NotifyConnection& connection, const NotifyBusCalls& calls,
                     const NotifyBusListener& listener, std::string& error);
// Closes without waiting for anything still to be written.
void close_notify_bus(NotifyConnection& connection);

// The descriptor to poll and the events to poll it for; -1 without a connection or once it
// has ended.
int notify_bus_descriptor(const NotifyConnection& connection, short& events);
// Milliseconds until the bus is to be served even without news on its descriptor; -1: never.
int notify_bus_timeout_ms(const NotifyConnection& connection);
// Reads and writes what it can without waiting and hands the answers to the listener. False
// with the reason once the connection has ended.
bool serve_notify_bus(const NotifyConnection& connection, std::string& error);

// `context` comes back with the answer. False with the reason when the call cannot be queued.
bool send_notify(const NotifyConnection& connection, const Notice& notice, std::uint32_t replaces,
                 void* context, std::string& error);
bool send_close(const NotifyConnection& connection, std::uint32_t id, std::string& error);
