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
    {"STALLVIZ_TRIGGER", "kernel pressure triggers whose bursts are printed, marked and counted",
     "app/pressure_environment.cpp", "no triggers"},
    {"STALLVIZ_NOTIFY", "desktop notifications for trigger bursts and thresholds held",
     "app/pressure_environment.cpp", "no notifications and no session bus connection"},
};

constexpr int setting_count = static_cast<int>(std::size(settings_table));

// The row named `name`; null when there is none.
const Setting* setting_named(const char* name);

// The variable's value as the process sees it; "" when it is unset. `name` must have a row.
const char* setting_value(const char* name);
