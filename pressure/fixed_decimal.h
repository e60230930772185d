// SPDX-License-Identifier: MIT
// Fixed-point text for doubles and integers, byte for byte what snprintf gives, without printf's
// multi-precision path for the values the status lines and lists show.
#pragma once

#include <string>

// Appends the text of snprintf("%.*f", decimals, value) (default rounding mode).
void append_fixed(std::string& out, double value, int decimals);

// Appends the text of snprintf("%*.*f", width, decimals, value).
void append_fixed_padded(std::string& out, double value, int width, int decimals);

// Appends the text of snprintf("%ld", value).
void append_decimal(std::string& out, long value);
