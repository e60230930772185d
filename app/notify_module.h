// SPDX-License-Identifier: MIT
// The seam between the program and its desktop notification module (stallviz-notify.so, built
// on sd-bus of libsystemd and loaded only when STALLVIZ_NOTIFY asks for it, so that a program
// without the setting maps neither libsystemd nor the libraries it brings). Plain C types only:
// the module may be loaded into a program that carries a C++ runtime of its own.
#pragma once

#include <cstddef>
#include <cstdint>

struct NotifyBus;

struct NotifyBusListener {
  // A Notify answered: the notice's id, or 0 with the reason it failed.
  void (*notify_answered)(void* context, std::uint32_t id, const char* failure);
  // A CloseNotification refused, with the reason.
  void (*close_refused)(const char* failure);
  // The server closed a notice (the user dismissed it, it expired, or it was withdrawn).
  void (*notice_closed)(std::uint32_t id);
};

// A call that fails writes its reason into `error`, cut to `error_size` bytes with its NUL.
struct NotifyBusCalls {
  std::uint32_t version;
  NotifyBus* (*open)(const NotifyBusListener* listener, char* error, std::size_t error_size);
  void (*close)(NotifyBus* bus);
  int (*descriptor)(NotifyBus* bus, short* events);
  int (*timeout_ms)(NotifyBus* bus);
  int (*serve)(NotifyBus* bus, char* error, std::size_t error_size);  // 0: the connection ended
  int (*notify)(NotifyBus* bus, const char* summary, const char* body, int critical,
                std::uint32_t replaces, void* context, char* error, std::size_t error_size);
  int (*close_notice)(NotifyBus* bus, std::uint32_t id, char* error, std::size_t error_size);
};

// Raised whenever NotifyBusCalls changes, so that a module of another build is not used.
constexpr std::uint32_t notify_bus_calls_version = 1;

// The module's one exported symbol returns its calls.
constexpr const char* notify_module_entry = "stallviz_notify_bus_calls";
using NotifyModuleEntry = const NotifyBusCalls* (*)();

// What the notices are sent as: the program, its icon's name and its desktop entry.
constexpr const char* notice_app_name = "stallviz";
constexpr const char* notice_icon_name = "stallviz";
constexpr const char* notice_desktop_entry = "stallviz";
