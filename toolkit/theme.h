// SPDX-License-Identifier: MIT
// The colour-theme record the toolkit reads its colours from; the catalogue itself lives with
// the command line that selects it.
#pragma once

#include "toolkit/rgb.h"

// The position of a colour in Theme::colors is its role.
enum class ThemeRole : int {
  background = 0,
  text,
  surface,
  accent,
  selection,
  border,
  muted,
  success,
  warning,
  error,
  palette1,
  palette2,
  palette3,
  palette4,
  palette5,
  palette6,
  palette7,
  palette8,
};

constexpr int theme_role_count = 18;

struct Theme {
  const char* name;
  const char* title;
  const char* description;
  bool dark;
  unsigned char colors[theme_role_count][3];
};

inline Rgb theme_color(const Theme& theme, ThemeRole role) {
  const unsigned char* c = theme.colors[static_cast<int>(role)];
  return Rgb{c[0], c[1], c[2]};
}
