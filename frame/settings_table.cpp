// SPDX-License-Identifier: MIT
// Looking up the settings table and reading a setting's variable.
#include "frame/settings_table.h"

#include <cstdlib>
#include <cstring>

const Setting* setting_named(const char* name) {
  for (const Setting& setting : settings_table)
    if (std::strcmp(setting.name, name) == 0) return &setting;
  return nullptr;
}

const char* setting_value(const char* name) {
  if (setting_named(name) == nullptr) std::abort();  // a variable read without a row
  const char* value = std::getenv(name);
  return value ? value : "";
}
