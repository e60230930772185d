// SPDX-License-Identifier: MIT
// The notification calls over sd-bus: every call asynchronous, every wait the event loop's.
#include <systemd/sd-bus.h>
#include <time.h>

#include <cerrno>
#include <cmath>
#include <cstring>

#include "app/notify_bus.h"

// Sends notices to the desktop's notification service over sd-bus and takes in its answers without
// blocking. open_notify_bus starts the connection and subscribes to NotificationClosed;
// send_notify and send_close only queue their calls. The callbacks run from sd_bus_process inside
// serve_notify_bus, so nothing arrives unless the event loop keeps serving, guided by the
// descriptor and the timeout. The struct is the userdata of the closing callbacks and the owner
// named in each pending Notify, so it must outlive the sd-bus connection.
struct NotifyBus {
  sd_bus* bus = nullptr;
  sd_bus_slot* closed_match = nullptr;
  NotifyBusListener listener;
};

namespace {

constexpr const char* service = "org.freedesktop.Notifications";
constexpr const char* object = "/org/freedesktop/Notifications";
constexpr const char* interface = "org.freedesktop.Notifications";
// The urgency hint's bytes.
constexpr int urgency_normal = 1;
constexpr int urgency_critical = 2;
// A server that sends without pause is served in turns with the window.
constexpr int most_messages_per_serve = 64;

// sd-bus returns errors as negative errno values, so -2 is looked up as 2.
std::string errno_text(int negative_errno) { return std::strerror(-negative_errno); }

std::string failure_of(const sd_bus_error* error) {
  // An error may lack a name or a message; with both, the text is the name, a colon and the
  // message.
  std::string text = error->name ? error->name : "an error";
  if (error->message) text += std::string(": ") + error->message;
  return text;
}

// What a Notify's answer goes back to.
struct PendingNotify {
  NotifyBus* owner;
  void* context;
};

// Run by sd-bus when the call's slot is freed, whether the answer came or the bus was closed
// first.
void forget_pending(void* userdata) { delete static_cast<PendingNotify*>(userdata); }

int on_notify_answer(sd_bus_message* reply, void* userdata, sd_bus_error*) {
  const PendingNotify& pending = *static_cast<PendingNotify*>(userdata);
  const NotifyBusListener& listener = pending.owner->listener;
  std::uint32_t id = 0;
  // The null name matches any error reply, including the one sd-bus makes itself when a call times
  // out.
  if (sd_bus_message_is_method_error(reply, nullptr))
    listener.notify_answered(pending.context, 0, failure_of(sd_bus_message_get_error(reply)));
  else if (sd_bus_message_read(reply, "u", &id) < 0 || id == 0)
    listener.notify_answered(pending.context, 0, "Notify answered without a notice id");
  else
    listener.notify_answered(pending.context, id, "");
  return 0;
}

int on_close_answer(sd_bus_message* reply, void* userdata, sd_bus_error*) {
  if (sd_bus_message_is_method_error(reply, nullptr))
    static_cast<NotifyBus*>(userdata)->listener.close_refused(
        failure_of(sd_bus_message_get_error(reply)));
  return 0;
}

int on_notice_closed(sd_bus_message* signal, void* userdata, sd_bus_error*) {
  std::uint32_t id = 0;
  // The signal carries a reason after the id; it is read and dropped.
  std::uint32_t reason = 0;
  if (sd_bus_message_read(signal, "uu", &id, &reason) >= 0)
    static_cast<NotifyBus*>(userdata)->listener.notice_closed(id);
  return 0;
}

// Without the match the notices still come and go; only a dismissed one would come back.
int on_match_answer(sd_bus_message*, void*, sd_bus_error*) { return 0; }

int append_hints(sd_bus_message* message, bool critical) {
  // The 2 counts the dictionary's entries, each given as key, type and value. Another hint needs a
  // higher count too, or the arguments are misread.
  return sd_bus_message_append(message, "a{sv}", 2, "desktop-entry", "s", notice_desktop_entry,
                               "urgency", "y", critical ? urgency_critical : urgency_normal);
}

// Expires never: the notice is withdrawn when the pressure ends.
int append_notice(sd_bus_message* message, const Notice& notice, std::uint32_t replaces) {
  int r = sd_bus_message_append(message, "susss", notice_app_name, replaces, notice_icon_name,
                                notice.summary.c_str(), notice.body.c_str());
  // An empty list of actions. The fields must be appended in the order of Notify's signature, and
  // the first failure skips the rest.
  if (r >= 0) r = sd_bus_message_append(message, "as", 0);
  if (r >= 0) r = append_hints(message, notice.critical);
  if (r >= 0) r = sd_bus_message_append(message, "i", 0);
  return r;
}

int call_notify(NotifyBus& bus, sd_bus_message* message, void* context) {
  // Allocated, because the answer comes long after this function has returned.
  auto* pending = new PendingNotify{&bus, context};
  sd_bus_slot* slot = nullptr;
  const int r = sd_bus_call_async(bus.bus, &slot, message, on_notify_answer, pending, 0);
  if (r < 0) {
    // No slot was made, so the destroy callback will not run and the memory is freed here.
    delete pending;
    return r;
  }
  // The bus keeps the call's slot from here on, and frees the pending answer with it.
  sd_bus_slot_set_destroy_callback(slot, forget_pending);
  // Floating hands the slot's lifetime to the bus. Without it, the unref that follows would drop
  // the last reference and cancel the call.
  sd_bus_slot_set_floating(slot, 1);
  sd_bus_slot_unref(slot);
  return r;
}

std::uint64_t monotonic_microseconds() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<std::uint64_t>(now.tv_sec) * 1000000u +
         static_cast<std::uint64_t>(now.tv_nsec) / 1000u;
}

}  // namespace

bool notify_bus_built_in() { return true; }

NotifyBus* open_notify_bus(const NotifyBusListener& listener, std::string& error) {
  sd_bus* bus = nullptr;
  // Success means only that connecting has begun; a failure in the handshake shows up later, in
  // serve_notify_bus.
  int r = sd_bus_open_user(&bus);
  if (r < 0) {
    error = "cannot reach the session bus (" +
            (r == -ENOMEDIUM ? std::string("no address is set") : errno_text(r)) + ")";
    return nullptr;
  }
  auto* owner = new NotifyBus{bus, nullptr, listener};
  // The null sender leaves the match to the object path, interface and signal name.
  r = sd_bus_match_signal_async(bus, &owner->closed_match, nullptr, object, interface,
                                "NotificationClosed", on_notice_closed, on_match_answer, owner);
  if (r < 0) {
    error = "cannot watch for closed notices (" + errno_text(r) + ")";
    // closed_match is still null here, which sd_bus_slot_unref accepts.
    close_notify_bus(owner);
    return nullptr;
  }
  return owner;
}

void close_notify_bus(NotifyBus* bus) {
  if (!bus) return;
  sd_bus_slot_unref(bus->closed_match);
  sd_bus_close_unref(bus->bus);
  // Last, because freeing the bus also frees its slots, whose callbacks refer to this struct.
  delete bus;
}

int notify_bus_descriptor(NotifyBus& bus, short& events) {
  const int fd = sd_bus_get_fd(bus.bus);
  // The wanted events change with the connection's state, for example while output is queued, so
  // they are asked for before each poll.
  const int wanted = sd_bus_get_events(bus.bus);
  if (fd < 0 || wanted < 0) return -1;
  events = static_cast<short>(wanted);
  return fd;
}

int notify_bus_timeout_ms(NotifyBus& bus) {
  std::uint64_t until = 0;
  // The time is an absolute one on the monotonic clock, in microseconds; UINT64_MAX stands for no
  // deadline.
  if (sd_bus_get_timeout(bus.bus, &until) <= 0 || until == UINT64_MAX) return -1;
  const std::uint64_t now = monotonic_microseconds();
  // Checked before the subtraction, which is unsigned and would wrap to a huge wait.
  if (until <= now) return 0;
  // Rounded up so that the poll does not end before the deadline: 1500 microseconds become 2 ms.
  const double ms = std::ceil(static_cast<double>(until - now) / 1000.0);
  return ms > 3600000 ? 3600000 : static_cast<int>(ms);
}

bool serve_notify_bus(NotifyBus& bus, std::string& error) {
  for (int handled = 0; handled < most_messages_per_serve; ++handled) {
    // Each call handles at most one message or step, and 0 means nothing is left to do for now.
    const int r = sd_bus_process(bus.bus, nullptr);
    if (r < 0) {
      error = "the session bus connection ended (" + errno_text(r) + ")";
      return false;
    }
    if (r == 0) break;
  }
  return true;
}

bool send_notify(NotifyBus& bus, const Notice& notice, std::uint32_t replaces, void* context,
                 std::string& error) {
  sd_bus_message* message = nullptr;
  int r = sd_bus_message_new_method_call(bus.bus, &message, service, object, interface, "Notify");
  if (r >= 0) r = append_notice(message, notice, replaces);
  if (r >= 0) r = call_notify(bus, message, context);
  // Reached on every path: a queued call holds its own reference, and a message that was never
  // made is null, which unref accepts.
  sd_bus_message_unref(message);
  if (r < 0) error = "cannot send a notice (" + errno_text(r) + ")";
  return r >= 0;
}

bool send_close(NotifyBus& bus, std::uint32_t id, std::string& error) {
  // With a null slot the call belongs to the bus until it is answered. `bus` is passed as userdata
  // so that on_close_answer finds the listener.
  const int r = sd_bus_call_method_async(bus.bus, nullptr, service, object, interface,
                                         "CloseNotification", on_close_answer, &bus, "u", id);
  if (r < 0) error = "cannot withdraw a notice (" + errno_text(r) + ")";
  return r >= 0;
}
