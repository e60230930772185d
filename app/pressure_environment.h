// SPDX-License-Identifier: MIT
// The program's pressure settings from its environment, read once before the background
// worker starts and before any window opens: STALLVIZ_SERIES chooses what is plotted,
// STALLVIZ_CGROUP picks the source, STALLVIZ_CGROUPS asks for the cgroup ranking,
// STALLVIZ_TRIGGER arms the triggers, and STALLVIZ_NOTIFY gives the notifier its rules; or
// STALLVIZ_PROMETHEUS and STALLVIZ_INSTANCE name a server as the source, in place of this
// machine's files. Unset or empty, each leaves everything as it is.
#pragma once

#include <string>

// False with the error text when a value cannot be used. Triggers the kernel refuses are
// reported on standard error, one line each, and left out. Without `live_watch` (a recorded
// log is shown instead) the triggers are checked but not armed: their bursts would belong to
// no sample shown.
bool configure_pressure_from_environment(std::string& error, bool live_watch = true);
