// SPDX-License-Identifier: MIT
// Replaying a recorded drawing into a pass target.
#pragma once

#include "toolkit/draw_list.h"

struct DrawPass;

// Replays every command in order into the pass target; inside a pass that repaints through a
// clip, only those that reach into it.
void replay(DrawPass& pass, const DrawList& list);
