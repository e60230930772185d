// SPDX-License-Identifier: MIT
// The twelve built-in colour themes, lookup by name, the theme list, and applying a theme.
#pragma once

#include <string>

#include "toolkit/theme.h"

constexpr int theme_count = 12;

extern const Theme theme_catalogue[theme_count];

// Exact, case-sensitive, first match in catalogue order; null when nothing matches.
const Theme* find_theme(const std::string& name);

// The header line and one line per theme, as printed for a bare --theme.
std::string format_theme_list();

// Switches the toolkit to the rounded look for the theme; nothing for none, or when
// MARIGOLD_ROUNDED is exactly "0" or "off".
void apply_theme_style(const Theme* theme);
