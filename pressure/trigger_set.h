// SPDX-License-Identifier: MIT
// Armed pressure triggers: one read-write descriptor of the resource's pressure file per
// trigger, kept open for as long as the trigger is to live, and what poll says of it.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "pressure/pressure_source.h"
#include "pressure/trigger_rule.h"

struct ArmedTrigger {
  TriggerRule rule;
  int fd = -1;
};

struct TriggerSet {
  std::vector<ArmedTrigger> armed;
  std::vector<TriggerRule> lost;  // armed once, until their file went away
};

// The process's triggers, armed before the window opens (main thread only).
extern TriggerSet pressure_triggers;

// The trigger written into a descriptor of its pressure file: the descriptor, or -1 with the
// reason (the kernel's, or that the file is not one of the kernel's pressure files).
int arm_trigger(const TriggerRule& trigger, const PressureSource& source, std::string& reason);

// Arms every trigger into the set; each one that cannot be armed adds its message line.
void arm_triggers(TriggerSet& set, const std::vector<TriggerRule>& triggers,
                  const PressureSource& source, std::vector<std::string>& refusals);

enum class TriggerNews { none, burst, lost };

// What poll's revents on a trigger's descriptor tell: a burst, or that the file went away (a
// removed cgroup reports an error, and would report it again on every poll).
TriggerNews trigger_news(short revents);

// Closes the descriptor and moves the trigger to the set's lost ones.
void disarm_trigger(TriggerSet& set, std::size_t index);

// Arms the lost triggers again (on the files of a cgroup made again, say); each one that still
// cannot be armed adds its message line and stays lost.
void rearm_lost_triggers(TriggerSet& set, const PressureSource& source,
                         std::vector<std::string>& refusals);

// Every trigger, armed or lost, armed anew on `source`'s files, in the same order; each one
// that cannot be armed there adds its message line and is kept as lost.
void move_triggers(TriggerSet& set, const PressureSource& source,
                   std::vector<std::string>& refusals);

// "stallviz: trigger memory some 500000/2000000 stopped: its pressure file went away\n"
std::string format_trigger_lost(const TriggerRule& trigger);
