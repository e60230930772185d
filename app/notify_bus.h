// SPDX-License-Identifier: MIT
// The session bus as desktop notices need it: Notify and CloseNotification of
// org.freedesktop.Notifications, sent without waiting; their answers and the server's
// NotificationClosed come back through the listener from serve_notify_bus, which the event
// loop calls when the bus's descriptor is ready or its timeout has come. Built on sd-bus of
// libsystemd where the build has it (notify_bus_sdbus.cpp); without it nothing opens.
#pragma once

#include <cstdint>
#include <string>

#include "pressure/notify_conditions.h"

// What the notices are sent as: the program, its icon's name and its desktop entry.
constexpr const char* notice_app_name = "stallviz";
constexpr const char* notice_icon_name = "stallviz";
constexpr const char* notice_desktop_entry = "stallviz";

struct NotifyBusListener {
  // A Notify answered: the notice's id, or 0 with the reason it failed.
  void (*notify_answered)(void* context, std::uint32_t id, const std::string& failure) = nullptr;
  // A CloseNotification refused, with the reason.
  void (*close_refused)(const std::string& failure) = nullptr;
  // The server closed a notice (the user dismissed it, it expired, or it was withdrawn).
  void (*notice_closed)(std::uint32_t id) = nullptr;
};

struct NotifyBus;

// Whether this build can send notices at all.
bool notify_bus_built_in();

// A connection to the session bus on its way (it is set up in serve_notify_bus); null with the
// reason when there is no session bus to reach.
NotifyBus* open_notify_bus(const NotifyBusListener& listener, std::string& error);
// Closes without waiting for anything still to be written; null is ignored.
void close_notify_bus(NotifyBus* bus);

// The descriptor to poll and the events to poll it for; -1 once the connection has ended.
int notify_bus_descriptor(NotifyBus& bus, short& events);
// Milliseconds until the bus is to be served even without news on its descriptor; -1: never.
int notify_bus_timeout_ms(NotifyBus& bus);
// Reads and writes what it can without waiting and hands the answers to the listener. False
// with the reason once the connection has ended.
bool serve_notify_bus(NotifyBus& bus, std::string& error);

// `context` comes back with the answer. False with the reason when the call cannot be queued.
bool send_notify(NotifyBus& bus, const Notice& notice, std::uint32_t replaces, void* context,
                 std::string& error);
bool send_close(NotifyBus& bus, std::uint32_t id, std::string& error);
