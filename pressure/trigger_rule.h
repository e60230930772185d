// SPDX-License-Identifier: MIT
// Pressure triggers as STALLVIZ_TRIGGER writes them: the kernel's own trigger text with a
// resource in front, several separated by ';' ("memory some 500000 2000000; io full 1000000
// 4000000"). Only the form is checked here; whether the numbers suit it is the kernel's say.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "pressure/psi_line_parse.h"

struct TriggerRule {
  int resource = 0;  // its row in psi_resources
  PsiLineKind line = PsiLineKind::some;
  std::uint32_t stall_us = 0;
  std::uint32_t window_us = 0;
};

// What is written into the pressure file: "some 500000 2000000".
std::string kernel_trigger_text(const TriggerRule& trigger);

// How the messages name it: "memory some 500000/2000000".
std::string trigger_label(const TriggerRule& trigger);

// Every trigger of the value in order; false with the error text when one is malformed or
// there is none. Blank pieces (a ';' at the end) are skipped.
bool parse_triggers(const std::string& value, std::vector<TriggerRule>& triggers,
                    std::string& error);
