// SPDX-License-Identifier: MIT
// Loading the notification module and calling it.
#include "app/notify_bus.h"

#include <dlfcn.h>
#include <unistd.h>

#include <climits>

namespace {

// Finds and loads the notification module, then forwards each bus operation to its table of calls.
// load_notify_module comes first and yields the table; open_notify_bus stores it in the connection
// beside the bus it opens. The other wrappers check for a null bus before they touch the table, so
// they may be called before opening, after a failed opening or after closing. Reasons cross the
// seam in a fixed character buffer and become strings here.
constexpr std::size_t error_size = 512;

// The program's own folder, from the kernel's link to its file; "" when unknown.
std::string program_folder() {
  char path[PATH_MAX];
  // readlink adds no NUL, so the string is built from the returned length.
  const ssize_t length = readlink("/proc/self/exe", path, sizeof path - 1);
  if (length <= 0) return "";
  const std::string program(path, static_cast<std::size_t>(length));
  // Cuts at the last slash: /opt/tool/bin/program gives /opt/tool/bin.
  return program.substr(0, program.rfind('/'));
}

// Where an install puts it, relative to the program; else beside the program, as in the build
// tree. The names come from the build (STALLVIZ_NOTIFY_MODULE is "" without the module).
void* open_module(std::string& error) {
  const std::string folder = program_folder();
  const std::string installed =
      folder + "/" + STALLVIZ_NOTIFY_MODULE_FOLDER + "/" + STALLVIZ_NOTIFY_MODULE;
  for (const std::string& path : {installed, folder + "/" + STALLVIZ_NOTIFY_MODULE}) {
    // The first path that exists decides: if that file fails to load, the error is returned and
    // the second path is not tried.
    if (access(path.c_str(), F_OK) != 0) continue;
    // RTLD_NOW makes a missing library symbol fail here, with a reason, rather than at a later
    // call.
    void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    // Read once and kept, because dlerror clears its message when it is called.
    const char* reason = handle ? nullptr : dlerror();
    if (!handle) error = reason ? reason : "cannot load " + path;
    return handle;
  }
  error = "no notification module at " + installed;
  return nullptr;
}

}  // namespace

bool notify_module_built() { return STALLVIZ_NOTIFY_MODULE[0] != '\0'; }

const NotifyBusCalls* load_notify_module(std::string& error) {
  if (!notify_module_built()) {
    error = "this build has no notification module";
    return nullptr;
  }
  void* handle = open_module(error);
  if (!handle) return nullptr;
  const auto entry = reinterpret_cast<NotifyModuleEntry>(dlsym(handle, notify_module_entry));
  const NotifyBusCalls* calls = entry ? entry() : nullptr;
  // The version is checked before any function pointer is used, since another version may lay out
  // the table differently.
  if (!calls || calls->version != notify_bus_calls_version) {
    error = "the notification module is not this program's";
    // Closed only on refusal: an accepted table lies inside the module, so its handle stays open.
    dlclose(handle);
    return nullptr;
  }
  return calls;
}

bool open_notify_bus(NotifyConnection& connection, const NotifyBusCalls& calls,
                     const NotifyBusListener& listener, std::string& error) {
  char reason[error_size] = "";
  connection.calls = &calls;
  connection.bus = calls.open(&listener, reason, sizeof reason);
  if (!connection.bus) error = reason;
  return connection.bus != nullptr;
}

void close_notify_bus(NotifyConnection& connection) {
  if (connection.bus) connection.calls->close(connection.bus);
  // Cleared so that a second close, such as the notifier's at exit after a lost connection, does
  // nothing.
  connection.bus = nullptr;
}

int notify_bus_descriptor(const NotifyConnection& connection, short& events) {
  return connection.bus ? connection.calls->descriptor(connection.bus, &events) : -1;
}

int notify_bus_timeout_ms(const NotifyConnection& connection) {
  return connection.bus ? connection.calls->timeout_ms(connection.bus) : -1;
}

bool serve_notify_bus(const NotifyConnection& connection, std::string& error) {
  char reason[error_size] = "";
  // No bus counts as served, so the caller does not report a lost connection again.
  if (!connection.bus || connection.calls->serve(connection.bus, reason, sizeof reason))
    return true;
  error = reason;
  return false;
}

bool send_notify(const NotifyConnection& connection, const Notice& notice, std::uint32_t replaces,
                 void* context, std::string& error) {
  char reason[error_size] = "";
  // Without a bus the module is not called and the reason stays empty, which tell_failure passes
  // over in silence.
  if (connection.bus &&
      connection.calls->notify(connection.bus, notice.summary.c_str(), notice.body.c_str(),
                               notice.critical, replaces, context, reason, sizeof reason))
    return true;
  error = reason;
  return false;
}

bool send_close(const NotifyConnection& connection, std::uint32_t id, std::string& error) {
  char reason[error_size] = "";
  if (connection.bus && connection.calls->close_notice(connection.bus, id, reason, sizeof reason))
    return true;
  error = reason;
  return false;
}
