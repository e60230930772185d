// SPDX-License-Identifier: MIT
// Every environment variable the program reads, one row each: the family's MARIGOLD_*
// fallbacks and stallviz's own STALLVIZ_* settings. The manual page and the README list
// exactly these (a test compares them), and no source reads a variable without a row here.
#pragma once

#include <iterator>

struct Setting {
  const char* name;
  const char* sets;           // what it sets, in a few words
  const char* parsed_in;      // the source file that reads it
  const char* default_value;  // what holds while it is unset or empty
};

inline constexpr Setting settings_table[] = {
    {"MARIGOLD_THEME", "the theme used when no --theme is given", "frame/options.cpp",
     "the built-in light colours"},
    {"MARIGOLD_RENDER_MODE", "the render mode used when no --render-mode is given",
     "toolkit/settings.cpp", "retained"},
    {"MARIGOLD_ROUNDED", "0 or off keeps the flat look even with a theme", "toolkit/settings.cpp",
     "the rounded look with a theme"},
    {"MARIGOLD_NO_CACHE", "1 or on turns the colour, font and text-width caches off",
     "toolkit/colors.cpp", "caches on"},
    {"STALLVIZ_CGROUP", "the cgroup whose pressure is shown", "app/pressure_environment.cpp",
     "the whole machine (/proc/pressure)"},
    {"STALLVIZ_CGROUPS", "top opens a second window that ranks every cgroup by its pressure",
     "app/pressure_environment.cpp", "no ranking window"},
    {"STALLVIZ_TRIGGER", "kernel pressure triggers whose bursts are printed, marked and counted",
     "app/pressure_environment.cpp", "no triggers"},
    {"STALLVIZ_SERIES", "the series plotted, listed and logged: RESOURCE some|full MEASURE; ...; only exact ones with STALLVIZ_PROMETHEUS",
     "app/pressure_environment.cpp", "cpu some avg10; memory some avg10; io some avg10"},
    {"STALLVIZ_REPLAY", "a log stallviz wrote, read and summed up at start",
     "app/replay_environment.cpp", "no log: the live watch alone"},
    {"STALLVIZ_PROMETHEUS", "the Prometheus server the pressure is read from",
     "app/pressure_environment.cpp", "this machine's own pressure files"},
    {"STALLVIZ_INSTANCE", "the instances (HOST:PORT) whose pressure that server gives",
     "app/pressure_environment.cpp", "none; needed with STALLVIZ_PROMETHEUS"},
    {"STALLVIZ_NOTIFY", "desktop notifications for trigger bursts and thresholds held",
     "app/pressure_environment.cpp", "no notifications and no session bus connection"},
};

constexpr int setting_count = static_cast<int>(std::size(settings_table));

// The row named `name`; null when there is none.
const Setting* setting_named(const char* name);

// The variable's value as the process sees it; "" when it is unset. `name` must have a row.
const char* setting_value(const char* name);
