// SPDX-License-Identifier: MIT
// The desktop notification module: Notify and CloseNotification over sd-bus, every call
// asynchronous, every wait the program's event loop's.
#include <systemd/sd-bus.h>
#include <time.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "app/notify_module.h"

// Implements the module's side of the seam: a table of plain C functions that the program fetches
// through stallviz_notify_bus_calls. open_bus creates this struct, which the program holds as an
// opaque pointer and passes to each later call until close_bus deletes it. Sending only queues a
// message; answers and closings reach the copied listener when serve_bus processes them. Failures
// return 0, or null from open_bus, with a reason in the caller's buffer, so no C++ string crosses
// between the two.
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

void put_error(char* error, std::size_t size, const std::string& text) {
  // snprintf cuts a long text and still ends it with a NUL. The text goes through "%s", since a
  // percent sign in it must not be read as a format.
  if (size > 0) std::snprintf(error, size, "%s", text.c_str());
}

// Takes the value as sd-bus returned it, still negative.
std::string errno_text(int negative_errno) { return std::strerror(-negative_errno); }

std::string failure_of(const sd_bus_error* error) {
  // Both parts are checked because a null pointer cannot be made into a string.
  std::string text = error->name ? error->name : "an error";
  if (error->message) text += std::string(": ") + error->message;
  return text;
}

// What a Notify's answer goes back to.
struct PendingNotify {
  // The owner leads to the listener; the context is the program's own pointer, handed back
  // untouched.
  NotifyBus* owner;
  void* context;
};

// The one place that frees a queued call's PendingNotify; on_notify_answer only borrows it.
void forget_pending(void* userdata) { delete static_cast<PendingNotify*>(userdata); }

int on_notify_answer(sd_bus_message* reply, void* userdata, sd_bus_error*) {
  const PendingNotify& pending = *static_cast<PendingNotify*>(userdata);
  const NotifyBusListener& listener = pending.owner->listener;
  std::uint32_t id = 0;
  // Three outcomes: an error reply gives id 0 with its text, a reply without a usable id gives 0
  // with a fixed text, anything else passes the id on. An id of 0 must not pass as success, since
  // the listener takes it for failure.
  if (sd_bus_message_is_method_error(reply, nullptr))
    listener.notify_answered(pending.context, 0,
                             failure_of(sd_bus_message_get_error(reply)).c_str());
  else if (sd_bus_message_read(reply, "u", &id) < 0 || id == 0)
    listener.notify_answered(pending.context, 0, "Notify answered without a notice id");
  else
    listener.notify_answered(pending.context, id, "");
  return 0;
}

int on_close_answer(sd_bus_message* reply, void* userdata, sd_bus_error*) {
  // Only a refusal is reported; a close that worked is heard of through the NotificationClosed
  // signal.
  if (sd_bus_message_is_method_error(reply, nullptr))
    static_cast<NotifyBus*>(userdata)->listener.close_refused(
        failure_of(sd_bus_message_get_error(reply)).c_str());
  return 0;
}

int on_notice_closed(sd_bus_message* signal, void* userdata, sd_bus_error*) {
  std::uint32_t id = 0;
  std::uint32_t reason = 0;
  // A signal whose arguments do not fit is passed over, so the listener never sees an id that was
  // not read.
  if (sd_bus_message_read(signal, "uu", &id, &reason) >= 0)
    static_cast<NotifyBus*>(userdata)->listener.notice_closed(id);
  return 0;
}

// Without the match the notices still come and go; only a dismissed one would come back.
int on_match_answer(sd_bus_message*, void*, sd_bus_error*) { return 0; }

int append_hints(sd_bus_message* message, bool critical) {
  // The urgency is a single byte on the bus ("y") but is passed as an int, as variadic arguments
  // are.
  return sd_bus_message_append(message, "a{sv}", 2, "desktop-entry", "s", notice_desktop_entry,
                               "urgency", "y", critical ? urgency_critical : urgency_normal);
}

// Expires never: the notice is withdrawn when the pressure ends.
int append_notice(sd_bus_message* message, const char* summary, const char* body, bool critical,
                  std::uint32_t replaces) {
  // `replaces` names the notice to overwrite; 0 asks for a new one.
  int r = sd_bus_message_append(message, "susss", notice_app_name, replaces, notice_icon_name,
                                summary, body);
  if (r >= 0) r = sd_bus_message_append(message, "as", 0);
  if (r >= 0) r = append_hints(message, critical);
  if (r >= 0) r = sd_bus_message_append(message, "i", 0);
  return r;
}

int call_notify(NotifyBus& bus, sd_bus_message* message, void* context) {
  // Owned by this function until the call is queued, and by the slot afterwards.
  auto* pending = new PendingNotify{&bus, context};
  sd_bus_slot* slot = nullptr;
  // The final 0 chooses sd-bus's default timeout, so a server that stays silent still leads to an
  // answer, as an error.
  const int r = sd_bus_call_async(bus.bus, &slot, message, on_notify_answer, pending, 0);
  if (r < 0) {
    delete pending;
    return r;
  }
  // The bus keeps the call's slot from here on, and frees the pending answer with it.
  sd_bus_slot_set_destroy_callback(slot, forget_pending);
  // The slot must be floating before its reference is dropped, or the unref would cancel the call
  // just queued.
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

void close_bus(NotifyBus* bus) {
  if (!bus) return;
  // The match goes first, while the bus it belongs to still exists; the struct goes last, as
  // callbacks refer to it.
  sd_bus_slot_unref(bus->closed_match);
  sd_bus_close_unref(bus->bus);  // without flushing: nothing waits at the end
  delete bus;
}

NotifyBus* open_bus(const NotifyBusListener* listener, char* error, std::size_t size) {
  sd_bus* bus = nullptr;
  int r = sd_bus_open_user(&bus);
  if (r < 0) {
    put_error(error, size,
              "cannot reach the session bus (" +
                  (r == -ENOMEDIUM ? std::string("no address is set") : errno_text(r)) + ")");
    return nullptr;
  }
  // The listener is copied because the program passes a local variable that is gone once
  // start_notifier returns.
  auto* owner = new NotifyBus{bus, nullptr, *listener};
  r = sd_bus_match_signal_async(bus, &owner->closed_match, nullptr, object, interface,
                                "NotificationClosed", on_notice_closed, on_match_answer, owner);
  if (r < 0) {
    put_error(error, size, "cannot watch for closed notices (" + errno_text(r) + ")");
    close_bus(owner);
    return nullptr;
  }
  return owner;
}

int bus_descriptor(NotifyBus* bus, short* events) {
  const int fd = sd_bus_get_fd(bus->bus);
  const int wanted = sd_bus_get_events(bus->bus);
  // On failure `events` is left as it was, so the caller must look at the result first.
  if (fd < 0 || wanted < 0) return -1;
  *events = static_cast<short>(wanted);
  return fd;
}

int bus_timeout_ms(NotifyBus* bus) {
  std::uint64_t until = 0;
  // When sd-bus holds messages it has read but not handled, it reports a time already past, and
  // the result below is 0. That brings the loop back after serve_bus has stopped at its limit.
  if (sd_bus_get_timeout(bus->bus, &until) <= 0 || until == UINT64_MAX) return -1;
  const std::uint64_t now = monotonic_microseconds();
  if (until <= now) return 0;
  // Rounded up, then capped at one hour: 1500 microseconds give 2 ms, and two hours give 3600000,
  // after which the loop asks again.
  const double ms = std::ceil(static_cast<double>(until - now) / 1000.0);
  return ms > 3600000 ? 3600000 : static_cast<int>(ms);
}

int serve_bus(NotifyBus* bus, char* error, std::size_t size) {
  // Stopping at the limit is not an error: the result is still 1, and the rest waits for the next
  // serving.
  for (int handled = 0; handled < most_messages_per_serve; ++handled) {
    const int r = sd_bus_process(bus->bus, nullptr);
    if (r < 0) {
      put_error(error, size, "the session bus connection ended (" + errno_text(r) + ")");
      return 0;
    }
    if (r == 0) break;
  }
  return 1;
}

int send_notify(NotifyBus* bus, const char* summary, const char* body, int critical,
                std::uint32_t replaces, void* context, char* error, std::size_t size) {
  sd_bus_message* message = nullptr;
  int r = sd_bus_message_new_method_call(bus->bus, &message, service, object, interface, "Notify");
  // The seam carries `critical` as an int, and any value but 0 counts as true.
  if (r >= 0) r = append_notice(message, summary, body, critical != 0, replaces);
  if (r >= 0) r = call_notify(*bus, message, context);
  // Drops this function's reference whether or not the call was queued; sd-bus keeps its own for a
  // queued one.
  sd_bus_message_unref(message);
  if (r < 0) put_error(error, size, "cannot send a notice (" + errno_text(r) + ")");
  return r >= 0;
}

int send_close(NotifyBus* bus, std::uint32_t id, char* error, std::size_t size) {
  const int r = sd_bus_call_method_async(bus->bus, nullptr, service, object, interface,
                                         "CloseNotification", on_close_answer, bus, "u", id);
  if (r < 0) put_error(error, size, "cannot withdraw a notice (" + errno_text(r) + ")");
  return r >= 0;
}

// Filled by position, so the order must match the members of NotifyBusCalls. The table has static
// storage, and its address stays valid for as long as the module is loaded.
constexpr NotifyBusCalls calls = {notify_bus_calls_version, open_bus,  close_bus,   bus_descriptor,
                                  bus_timeout_ms,           serve_bus, send_notify, send_close};

}  // namespace

// C linkage keeps the name unmangled for dlsym, and default visibility exports it even if the
// module is built with hidden symbols. The name must equal the string in notify_module_entry.
extern "C" __attribute__((visibility("default"))) const NotifyBusCalls*
stallviz_notify_bus_calls() {
  return &calls;
}
