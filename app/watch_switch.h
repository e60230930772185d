// SPDX-License-Identifier: MIT
// Restarting the main window's live watch, as Refresh does, and restarting it on another
// source, as a row chosen in the cgroup ranking asks: the ranking restarts with the watch.
#pragma once

struct PressureSource;

// The watch from an empty history (Refresh), and the ranking's first read with it.
void restart_live_watch();

// The main window watches `source` from now on, as STALLVIZ_CGROUP would have had it: the title
// names it, the armed triggers move to its files (each one the kernel refuses there is told
// once on standard error and left out), and the watch restarts as Refresh restarts it.
void watch_source(const PressureSource& source);
