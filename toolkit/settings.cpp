// SPDX-License-Identifier: MIT
// The process-wide toolkit settings and their environment rules.
#include "toolkit/settings.h"

#include <cstdlib>
#include <cstring>

bool rounded_look = false;
ToolkitMetrics toolkit_metrics;
const Theme* current_theme = nullptr;

// The match is exact and case-sensitive, so "Dirty" also selects retained.
RenderMode render_mode_from_environment_value(const char* value) {
  if (value && std::strcmp(value, "immediate") == 0) return RenderMode::immediate;
  if (value && std::strcmp(value, "dirty") == 0) return RenderMode::dirty;
  return RenderMode::retained;
}

// The static is initialised once, so later changes to the variable go unseen, while a write
// through the reference reaches every caller.
RenderMode& current_render_mode() {
  static RenderMode mode = render_mode_from_environment_value(std::getenv("MARIGOLD_RENDER_MODE"));
  return mode;
}

bool rounded_look_refused() {
  const char* value = std::getenv("MARIGOLD_ROUNDED");
  return value && (std::strcmp(value, "0") == 0 || std::strcmp(value, "off") == 0);
}

// The environment is searched only when the look is on.
bool rounded_enabled() { return rounded_look && !rounded_look_refused(); }
