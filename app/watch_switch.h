// SPDX-License-Identifier: MIT
// Restarting the main window's live watch on another source, as a row chosen in the cgroup
// ranking asks: the ranking restarts with the watch.
#pragma once

struct PressureSource;

// The main window watches `source` from now on, as STALLVIZ_CGROUP would have had it: the title
// names it, the triggers (armed, or lost with their file) move to its files (each one the kernel
// refuses there is told once on standard error and kept as lost), and the watch restarts as
// Refresh restarts it.
void watch_source(const PressureSource& source);
