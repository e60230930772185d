// SPDX-License-Identifier: MIT
// A session bus of the test's own for the notification tests: a dbus-daemon on a socket in a
// temporary folder (no service activation), dunst on the test's X server keeping what it was
// sent, a monitor recording the notification calls that pass the bus, and the silent server
// that owns the notifications' name and never answers.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "tests/support/process.h"

class SessionBus {
 public:
  SessionBus();  // starts the daemon and waits until it answers
  SessionBus(const SessionBus&) = delete;
  SessionBus& operator=(const SessionBus&) = delete;
  ~SessionBus();

  bool ready() const { return !address_.empty(); }
  const std::string& why_not() const { return why_not_; }
  const std::string& address() const { return address_; }  // "unix:path=..."
  // Whether `name` has an owner on the bus within the time.
  bool wait_for_owner(const std::string& name, double timeout_seconds) const;

 private:
  std::string folder_;
  std::string address_;
  std::string why_not_;
  std::unique_ptr<ChildProcess> daemon_;
};

// A notice as dunst holds it once it is closed. The urgency is dunst's own word for it
// ("low", "normal", "critical"), the category what the "desktop-entry" hint made of it.
struct HeldNotice {
  int id = 0;
  std::string app;
  std::string icon;
  std::string urgency;
  std::string summary;
  std::string body;
  std::string category;
};

// dunst on $DISPLAY, serving the bus's org.freedesktop.Notifications.
class NotificationDaemon {
 public:
  explicit NotificationDaemon(const SessionBus& bus);
  NotificationDaemon(const NotificationDaemon&) = delete;
  NotificationDaemon& operator=(const NotificationDaemon&) = delete;
  ~NotificationDaemon();

  bool ready() const { return ready_; }
  // The notices of `app` closed so far (withdrawn, dismissed or expired), newest first.
  std::vector<HeldNotice> history(const std::string& app) const;
  // How many notices it shows now; -1 when it does not say.
  int displayed() const;

 private:
  const SessionBus& bus_;
  std::string config_;
  std::unique_ptr<ChildProcess> daemon_;
  bool ready_ = false;
};

// One Notify call as it passed the bus, and what the server answered.
struct NotifyCall {
  std::string app;
  std::uint32_t replaces = 0;
  std::string icon;
  std::string summary;
  std::string body;
  std::string desktop_entry;
  int urgency = -1;  // the hint's byte; -1 without one
  std::int32_t expire_timeout = -2;
  std::uint32_t answered_id = 0;  // 0 until the server answers
  // Which call it was, to match the answer to it.
  std::string sender;
  std::uint64_t cookie = 0;
};

struct SeenCalls {
  std::vector<NotifyCall> notifies;
  std::vector<std::uint32_t> closes;  // the ids CloseNotification was called for
  int hellos = 0;                     // connections made to the bus meanwhile
};

// Records the notification calls on the bus and their answers.
class BusMonitor {
 public:
  explicit BusMonitor(const SessionBus& bus);
  BusMonitor(const BusMonitor&) = delete;
  BusMonitor& operator=(const BusMonitor&) = delete;
  ~BusMonitor();

  bool ready() const { return connection_ != nullptr; }
  // Records until `done` holds of what was seen; false when the time ran out first.
  bool wait_until(const std::function<bool(const SeenCalls&)>& done, double timeout_seconds);
  const SeenCalls& seen() const { return seen_; }

 private:
  void record(void* message);
  struct sd_bus* connection_ = nullptr;
  SeenCalls seen_;
};

// The calls of one notice: those that replace the answer of the first, the first included.
std::vector<NotifyCall> calls_of_notice(const SeenCalls& seen, std::uint32_t id);

// The text with every clock in it ("14:03:07") written as "HH:MM:SS", to compare notices whole.
std::string with_clocks_masked(const std::string& text);

// The name the notices give this machine.
std::string this_host();
