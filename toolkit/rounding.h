// SPDX-License-Identifier: MIT
// The one rounding rule of the toolkit: halves go away from zero.
#pragma once

#include <cmath>

inline int round_half_away(double v) { return static_cast<int>(std::lround(v)); }
