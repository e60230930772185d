// SPDX-License-Identifier: MIT
// The test's session bus, its notification server, and the monitor on it, over sd-bus.
#include "tests/support/session_bus.h"

#include <systemd/sd-bus.h>
#include <unistd.h>

#include <cctype>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include "tests/support/psi_namespace.h"

namespace {

// Runs a private dbus-daemon and dunst as child processes and observes them over sd-bus. The
// SessionBus comes first, because the others connect to its address, which stays empty until the
// daemon has announced it. Ownership checks and questions to dunst each open a short-lived
// connection, while BusMonitor holds one connection for its lifetime and gathers the passing calls
// in seen_. Replies are paired there with their Notify calls, and calls_of_notice later uses the
// answered ids to pick out the history of one notice.
constexpr const char* notifications = "org.freedesktop.Notifications";
constexpr const char* notifications_path = "/org/freedesktop/Notifications";

std::string source_path(const std::string& relative) {
  // STALLVIZ_SOURCE_DIR must be set, since a std::string cannot be built from a null pointer.
  return std::string(std::getenv("STALLVIZ_SOURCE_DIR")) + "/" + relative;
}

double seconds_now() {
  // The steady clock keeps deadlines unaffected when the wall clock is adjusted.
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// A client connection to the bus at `address`; null when it cannot be made.
sd_bus* connect_to(const std::string& address, bool monitor = false) {
  sd_bus* bus = nullptr;
  if (sd_bus_new(&bus) < 0) return nullptr;
  // These settings have to be made before sd_bus_start. As a bus client the connection says Hello
  // on starting, which a running BusMonitor counts. sd_bus_unref returns null, so the failure path
  // both frees the object and reports it.
  if (sd_bus_set_address(bus, address.c_str()) < 0 || sd_bus_set_bus_client(bus, 1) < 0 ||
      sd_bus_set_monitor(bus, monitor) < 0 || sd_bus_start(bus) < 0)
    return sd_bus_unref(bus);
  return bus;
}

bool has_owner(const std::string& address, const std::string& name) {
  sd_bus* bus = connect_to(address);
  // A bus that cannot be reached counts as a name without owner, so wait_for_owner just keeps
  // trying.
  if (!bus) return false;
  sd_bus_message* reply = nullptr;
  int owned = 0;
  if (sd_bus_call_method(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                         "org.freedesktop.DBus", "NameHasOwner", nullptr, &reply, "s",
                         name.c_str()) >= 0)
    sd_bus_message_read(reply, "b", &owned);
  sd_bus_message_unref(reply);
  sd_bus_flush_close_unref(bus);
  return owned != 0;
}

// dunst puts its own urgency word and the icon in front of the text, by tests/support/dunstrc.
void split_message(const std::string& message, HeldNotice& notice) {
  // "low|dialog|Hi" has bars at 3 and 10, giving urgency "low" and the 6 characters from 4,
  // "dialog", as icon. With fewer than two bars the notice keeps its empty fields.
  const std::size_t first = message.find('|');
  const std::size_t second = message.find('|', first + 1);
  if (first == std::string::npos || second == std::string::npos) return;
  notice.urgency = message.substr(0, first);
  notice.icon = message.substr(first + 1, second - first - 1);
}

// One {sv} entry of dunst's history: strings and ints are kept, anything else skipped.
void read_history_entry(sd_bus_message* m, HeldNotice& notice, std::string& message) {
  const char* key = nullptr;
  if (sd_bus_message_read(m, "s", &key) < 0) return;
  const std::string name = key;
  const char* text = nullptr;
  // Entering fails without moving the read position when the variant holds another type, so the
  // next branch can try the same value.
  if (sd_bus_message_enter_container(m, 'v', "s") > 0) {
    sd_bus_message_read(m, "s", &text);
    const std::string value = text ? text : "";
    if (name == "appname")
      notice.app = value;
    else if (name == "summary")
      notice.summary = value;
    else if (name == "body")
      notice.body = value;
    else if (name == "category")
      notice.category = value;
    else if (name == "message")
      message = value;
    sd_bus_message_exit_container(m);
  } else if (sd_bus_message_enter_container(m, 'v', "i") > 0) {
    std::int32_t number = 0;
    sd_bus_message_read(m, "i", &number);
    if (name == "id") notice.id = number;
    sd_bus_message_exit_container(m);
  } else {
    // The value must be consumed even when unwanted, or the caller could not leave the dictionary
    // entry.
    sd_bus_message_skip(m, "v");
  }
}

std::vector<HeldNotice> read_history(sd_bus_message* m) {
  std::vector<HeldNotice> notices;
  // The reply is an array of dictionaries, one per notice. Entering returns 0 at the end of an
  // array, which ends both loops; a reply of another shape gives an empty list.
  if (sd_bus_message_enter_container(m, 'a', "a{sv}") <= 0) return notices;
  while (sd_bus_message_enter_container(m, 'a', "{sv}") > 0) {
    HeldNotice notice;
    std::string message;
    while (sd_bus_message_enter_container(m, 'e', "sv") > 0) {
      read_history_entry(m, notice, message);
      sd_bus_message_exit_container(m);
    }
    sd_bus_message_exit_container(m);
    // Split after the whole dictionary is read, so the order in which dunst sends its entries does
    // not matter.
    split_message(message, notice);
    notices.push_back(notice);
  }
  return notices;
}

// The a{sv} hints of a Notify call: the desktop entry and the urgency byte.
void read_hints(sd_bus_message* m, NotifyCall& call) {
  if (sd_bus_message_enter_container(m, 'a', "{sv}") <= 0) return;
  while (sd_bus_message_enter_container(m, 'e', "sv") > 0) {
    const char* key = "";
    sd_bus_message_read(m, "s", &key);
    const std::string name = key;
    const char* text = nullptr;
    std::uint8_t byte = 0;
    // A known key with an unexpected value type falls through to the skip below: an urgency sent
    // as an int leaves call.urgency at -1.
    if (name == "desktop-entry" && sd_bus_message_enter_container(m, 'v', "s") > 0) {
      sd_bus_message_read(m, "s", &text);
      call.desktop_entry = text ? text : "";
      sd_bus_message_exit_container(m);
    } else if (name == "urgency" && sd_bus_message_enter_container(m, 'v', "y") > 0) {
      sd_bus_message_read(m, "y", &byte);
      call.urgency = byte;
      sd_bus_message_exit_container(m);
    } else {
      sd_bus_message_skip(m, "v");
    }
    sd_bus_message_exit_container(m);
  }
  sd_bus_message_exit_container(m);
}

bool read_notify(sd_bus_message* m, NotifyCall& call) {
  const char* app = "";
  const char* icon = "";
  const char* summary = "";
  const char* body = "";
  // The arguments can be read just in their order on the wire: five basic values, the actions, the
  // hints, the timeout. Failure here drops the call; the later reads are not checked, so their
  // fields may keep their defaults.
  if (sd_bus_message_read(m, "susss", &app, &call.replaces, &icon, &summary, &body) < 0)
    return false;
  call.app = app;
  call.icon = icon;
  call.summary = summary;
  call.body = body;
  // The actions are not recorded but have to be stepped over to reach the hints.
  sd_bus_message_skip(m, "as");
  read_hints(m, call);
  sd_bus_message_read(m, "i", &call.expire_timeout);
  const char* sender = sd_bus_message_get_sender(m);
  call.sender = sender ? sender : "";
  // Each connection numbers its own messages, so the cookie identifies a call only together with
  // the sender.
  sd_bus_message_get_cookie(m, &call.cookie);
  return true;
}

}  // namespace

// ---- the daemon

SessionBus::SessionBus() : folder_(make_temp_dir("bus")) {
  const std::string address = "unix:path=" + folder_ + "/bus";
  ProcessSpec invocation;
  invocation.argv = {"dbus-daemon",
                     "--config-file=" + source_path("tests/support/session_bus.conf"), "--nofork",
                     "--print-address", "--address=" + address};
  daemon_ = std::make_unique<ChildProcess>(invocation);
  // The daemon prints its address once it is listening, so seeing it on the output means that
  // clients can connect.
  if (!daemon_->wait_for_out("unix:path=", 10)) {
    why_not_ = "dbus-daemon did not start: " + daemon_->err();
    return;
  }
  // Set last and on success alone, because ready() is judged by this string being non-empty.
  address_ = address;
}

SessionBus::~SessionBus() {
  // The child is let go before the folder that holds its socket is deleted.
  daemon_.reset();
  std::filesystem::remove_all(folder_);
}

bool SessionBus::wait_for_owner(const std::string& name, double timeout_seconds) const {
  // The name is asked for before the clock is looked at, so even a timeout of 0 gets one check.
  const double end = seconds_now() + timeout_seconds;
  while (!has_owner(address_, name)) {
    if (seconds_now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return true;
}

// ---- dunst

NotificationDaemon::NotificationDaemon(const SessionBus& bus) : bus_(bus) {
  // bus_ is a reference and history() and displayed() read its address on every call, so the
  // SessionBus must outlive this object.
  ProcessSpec invocation;
  invocation.argv = {"dunst", "-config", source_path("tests/support/dunstrc")};
  invocation.set_env = {{"DBUS_SESSION_BUS_ADDRESS", bus.address()}};
  daemon_ = std::make_unique<ChildProcess>(invocation);
  // Owning the name is the sign that dunst can take calls; a dunst that fails to start shows as
  // ready_ false after up to 10 seconds.
  ready_ = bus.wait_for_owner(notifications, 10);
}

NotificationDaemon::~NotificationDaemon() = default;

std::vector<HeldNotice> NotificationDaemon::history(const std::string& app) const {
  std::vector<HeldNotice> notices;
  sd_bus* bus = connect_to(bus_.address());
  if (!bus) return notices;
  sd_bus_message* reply = nullptr;
  // A failed call gives an empty list, the same as a history without notices. The filter below
  // keeps the order dunst answered in.
  if (sd_bus_call_method(bus, notifications, notifications_path, "org.dunstproject.cmd0",
                         "NotificationListHistory", nullptr, &reply, "") >= 0)
    notices = read_history(reply);
  sd_bus_message_unref(reply);
  sd_bus_flush_close_unref(bus);
  std::vector<HeldNotice> of_app;
  for (const HeldNotice& notice : notices)
    if (notice.app == app) of_app.push_back(notice);
  return of_app;
}

int NotificationDaemon::displayed() const {
  sd_bus* bus = connect_to(bus_.address());
  if (!bus) return -1;
  std::uint32_t count = 0;
  const int r =
      sd_bus_get_property_trivial(bus, notifications, notifications_path, "org.dunstproject.cmd0",
                                  "displayedLength", nullptr, 'u', &count);
  sd_bus_flush_close_unref(bus);
  return r < 0 ? -1 : static_cast<int>(count);
}

// ---- the monitor

BusMonitor::BusMonitor(const SessionBus& bus) {
  connection_ = connect_to(bus.address(), true);
  if (!connection_) return;
  sd_bus_message* call = nullptr;
  int r = sd_bus_message_new_method_call(connection_, &call, "org.freedesktop.DBus",
                                         "/org/freedesktop/DBus", "org.freedesktop.DBus.Monitoring",
                                         "BecomeMonitor");
  // An empty array of match rules asks the bus for every message. Each step runs only if the one
  // before succeeded, so r holds the first failure.
  if (r >= 0) r = sd_bus_message_append(call, "as", 0);
  if (r >= 0) r = sd_bus_message_append(call, "u", 0u);
  if (r >= 0) r = sd_bus_call(connection_, call, 0, nullptr, nullptr);
  sd_bus_message_unref(call);
  // sd_bus_close_unref returns null, so after a refusal ready() is false and wait_until gives up
  // at once.
  if (r < 0) connection_ = sd_bus_close_unref(connection_);
}

BusMonitor::~BusMonitor() { sd_bus_close_unref(connection_); }

void BusMonitor::record(void* message) {
  sd_bus_message* m = static_cast<sd_bus_message*>(message);
  if (sd_bus_message_is_method_call(m, "org.freedesktop.DBus", "Hello")) {
    seen_.hellos += 1;
  } else if (sd_bus_message_is_method_call(m, notifications, "Notify")) {
    NotifyCall call;
    if (read_notify(m, call)) seen_.notifies.push_back(call);
  } else if (sd_bus_message_is_method_call(m, notifications, "CloseNotification")) {
    std::uint32_t id = 0;
    if (sd_bus_message_read(m, "u", &id) >= 0) seen_.closes.push_back(id);
  } else if (!sd_bus_message_is_method_error(m, nullptr)) {
    std::uint64_t answers = 0;
    const char* to = sd_bus_message_get_destination(m);
    // Signals and other method calls carry no reply cookie and end here.
    if (sd_bus_message_get_reply_cookie(m, &answers) < 0 || !to) return;
    // A reply is addressed to the caller and names the call's cookie: an answer to cookie 7 sent
    // to ":1.5" belongs to the Notify that ":1.5" sent with cookie 7.
    for (NotifyCall& call : seen_.notifies)
      if (call.cookie == answers && call.sender == to)
        sd_bus_message_read(m, "u", &call.answered_id);
  }
}

bool BusMonitor::wait_until(const std::function<bool(const SeenCalls&)>& done,
                            double timeout_seconds) {
  const double end = seconds_now() + timeout_seconds;
  // seen_ is never cleared, so `done` is judged on everything since the monitor started, and may
  // hold before a new message is read.
  while (connection_ && !done(seen_)) {
    sd_bus_message* m = nullptr;
    const int r = sd_bus_process(connection_, &m);
    if (m) record(m);
    sd_bus_message_unref(m);
    if (r < 0) return false;
    // More messages may be queued, so it sleeps, and looks at the deadline, only once
    // sd_bus_process has nothing left to do.
    if (r > 0) continue;
    const double left = end - seconds_now();
    if (left <= 0) return false;
    // sd_bus_wait takes microseconds: 0.5 s left becomes 500000.
    sd_bus_wait(connection_, static_cast<std::uint64_t>(left * 1e6));
  }
  return connection_ && done(seen_);
}

std::vector<NotifyCall> calls_of_notice(const SeenCalls& seen, std::uint32_t id) {
  std::vector<NotifyCall> calls;
  // For id 4 this keeps the call with replaces 0 that was answered 4 and the later ones with
  // replaces 4 answered 4. A call that replaced 3 but was answered 4 is left out.
  for (const NotifyCall& call : seen.notifies)
    if (call.answered_id == id && (call.replaces == 0 || call.replaces == id))
      calls.push_back(call);
  return calls;
}

std::string with_clocks_masked(const std::string& text) {
  std::string masked = text;
  const auto digit = [&](std::size_t at) {
    return std::isdigit(static_cast<unsigned char>(masked[at]));
  };
  // Clock and mask are both 8 characters long, so positions stay right while replacing. Only the
  // shape counts: "99:99:99" is masked as well.
  for (std::size_t at = 0; at + 8 <= masked.size(); ++at)
    if (digit(at) && digit(at + 1) && masked[at + 2] == ':' && digit(at + 3) && digit(at + 4) &&
        masked[at + 5] == ':' && digit(at + 6) && digit(at + 7))
      masked.replace(at, 8, "HH:MM:SS");
  return masked;
}

std::string this_host() {
  char name[256] = "";
  // The array starts zeroed and its last byte is withheld from gethostname, so a cut-off name
  // still ends in a null.
  gethostname(name, sizeof name - 1);
  return name;
}
