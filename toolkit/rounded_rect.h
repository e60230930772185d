// SPDX-License-Identifier: MIT
// Geometry and shading rules of the rounded look, shared by drawing and hit tests.
#pragma once

#include "toolkit/rgb.h"

// The rounded-look radius of a box of this size whose text uses a font this tall.
int corner_radius_for(int width, int height, int font_height);

// Inclusive hit test against the rounded outline; a plain rectangle test in the flat look.
bool point_in_rounded_rect(int px, int py, int x1, int y1, int x2, int y2, int radius);

// Gradient ends: each channel moved toward white by `lighten`, toward black by `darken`.
Rgb lighter(Rgb c);
Rgb darker(Rgb c);
