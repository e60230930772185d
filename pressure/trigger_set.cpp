// SPDX-License-Identifier: MIT
// Arming pressure triggers and reading what poll reports on them.
#include "pressure/trigger_set.h"

#include <fcntl.h>
#include <linux/magic.h>
#include <poll.h>
#include <sys/statfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

#include "pressure/psi_reader.h"
#include "pressure/resources.h"

TriggerSet pressure_triggers;

namespace {

// Checked before anything is written: in a plain file the trigger text would only be stored,
// and another /proc file (a sysctl bound over a pressure file) would take it as its value.
bool is_kernel_pressure_file(int fd) {
  struct statfs file_system {};
  if (fstatfs(fd, &file_system) != 0) return false;
  const bool kernel =
      file_system.f_type == PROC_SUPER_MAGIC || file_system.f_type == CGROUP2_SUPER_MAGIC;
  return kernel && holds_pressure_lines(fd);
}

// The kernel reads the text up to its terminating NUL, which therefore goes along.
bool write_trigger(int fd, const std::string& text) {
  const ssize_t size = static_cast<ssize_t>(text.size() + 1);
  return write(fd, text.c_str(), text.size() + 1) == size;
}

}  // namespace

int arm_trigger(const TriggerRule& trigger, const PressureSource& source, std::string& reason) {
  const std::string path = pressure_file_path(source, psi_resources[trigger.resource]);
  const int fd = open(path.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    reason = path + ": " + std::strerror(errno);
    return -1;
  }
  if (!is_kernel_pressure_file(fd)) {
    reason = path + ": not a kernel pressure file";
  } else if (!write_trigger(fd, kernel_trigger_text(trigger))) {
    reason = path + ": " + std::strerror(errno);
  } else {
    return fd;
  }
  close(fd);
  return -1;
}

namespace {

// True when the trigger joined the set's armed ones; else its refusal line is added.
bool arm_into(TriggerSet& set, const TriggerRule& trigger, const PressureSource& source,
              std::vector<std::string>& refusals) {
  std::string reason;
  const int fd = arm_trigger(trigger, source, reason);
  if (fd >= 0) {
    set.armed.push_back(ArmedTrigger{trigger, fd});
    return true;
  }
  refusals.push_back("stallviz: trigger " + trigger_label(trigger) + " not armed: " + reason +
                     "\n");
  return false;
}

}  // namespace

void arm_triggers(TriggerSet& set, const std::vector<TriggerRule>& triggers,
                  const PressureSource& source, std::vector<std::string>& refusals) {
  for (const TriggerRule& trigger : triggers) arm_into(set, trigger, source, refusals);
}

void rearm_lost_triggers(TriggerSet& set, const PressureSource& source,
                         std::vector<std::string>& refusals) {
  std::vector<TriggerRule> still_lost;
  for (const TriggerRule& trigger : set.lost)
    if (!arm_into(set, trigger, source, refusals)) still_lost.push_back(trigger);
  set.lost = std::move(still_lost);
}

TriggerNews trigger_news(short revents) {
  if (revents & (POLLERR | POLLHUP | POLLNVAL)) return TriggerNews::lost;
  if (revents & POLLPRI) return TriggerNews::burst;
  return TriggerNews::none;
}

void disarm_trigger(TriggerSet& set, std::size_t index) {
  close(set.armed[index].fd);
  set.lost.push_back(set.armed[index].rule);
  set.armed.erase(set.armed.begin() + static_cast<long>(index));
}

void move_triggers(TriggerSet& set, const PressureSource& source,
                   std::vector<std::string>& refusals) {
  std::vector<TriggerRule> rules;
  for (const ArmedTrigger& trigger : set.armed) {
    rules.push_back(trigger.rule);
    close(trigger.fd);
  }
  set.armed.clear();
  rules.insert(rules.end(), set.lost.begin(), set.lost.end());
  set.lost.clear();
  for (const TriggerRule& rule : rules)
    if (!arm_into(set, rule, source, refusals)) set.lost.push_back(rule);
}

std::string format_trigger_lost(const TriggerRule& trigger) {
  return "stallviz: trigger " + trigger_label(trigger) + " stopped: its pressure file went away\n";
}
