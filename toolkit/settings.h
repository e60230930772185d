// SPDX-License-Identifier: MIT
// Process-wide toolkit settings: render mode, the rounded look and its metrics, and the
// selected theme. All are written once during start-up, before any widget exists.
#pragma once

#include "toolkit/rgb.h"
#include "toolkit/theme.h"

enum class RenderMode : int {
  immediate = 0,  // no backing pixmap; every Expose redraws
  dirty = 1,      // Expose copies the exposed rectangle back
  retained = 2,   // Expose copies the whole backing pixmap back
};

// The one render mode. The first call reads MARIGOLD_RENDER_MODE; the option parser then
// overwrites the value through the reference, so the command line wins.
RenderMode& current_render_mode();

// The mode a MARIGOLD_RENDER_MODE value selects (null for unset); unknown words give retained.
RenderMode render_mode_from_environment_value(const char* value);

struct ToolkitMetrics {
  int radius_base = 16;
  double radius_scale_large = 1.1;
  double radius_scale_small = 0.5;
  double text_pad_scale = 0.9;
  double lighten = 0.07;
  double darken = 0.05;
  double shadow_opacity = 0.45;
  int aa_border_width = 1;
  int shadow_offset = 6;
  int shadow_blur = 16;
  Rgb backdrop{13, 17, 23};
};

// Switched on only by apply_theme_style.
extern bool rounded_look;
extern ToolkitMetrics toolkit_metrics;

// The selected theme, or none for the built-in light colours. Widget constructors copy
// their colours out of it.
extern const Theme* current_theme;

// True when MARIGOLD_ROUNDED is exactly "0" or "off" (read at every call).
bool rounded_look_refused();

// rounded_look, unless MARIGOLD_ROUNDED refuses it.
bool rounded_enabled();
