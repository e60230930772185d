// SPDX-License-Identifier: MIT
// Rounded boxes already blended over one background pixel, kept on the server: a box drawn again
// over a clear frame with the same look is one copy instead of a read-back, a blend and a
// put-back. Each display context keeps its own; the redraw pass hands it to the boxes it draws.
#pragma once

#include <vector>

#include "toolkit/rect.h"
#include "toolkit/shape_raster.h"
#include "toolkit/x_handles.h"

struct BlendedPanel {
  ShapeParams params;
  unsigned long backdrop = 0;  // the pixel the box was blended over
  Pixmap pixmap = 0;           // the whole shape image, blended
  unsigned long last_use = 0;
};

// A row of boxes blended one after the other over one pixel: the area they cover (relative to
// the first box's corner) in a pixmap of its own.
struct BlendedRow {
  std::vector<ShapeParams> params;
  std::vector<int> offsets;  // x, y of each box against the first
  unsigned long backdrop = 0;
  Rect area;
  Pixmap pixmap = 0;
  unsigned long last_use = 0;
};

struct PanelCache {
  std::vector<BlendedPanel> panels;
  std::vector<BlendedRow> rows;
  unsigned long uses = 0;
  GC gc = nullptr;  // for filling the pixmaps: the pass's own GC may carry a clip
};

// The blended pixmap of these parameters over this pixel, or 0.
Pixmap find_panel(PanelCache& cache, const ShapeParams& params, unsigned long backdrop);

// Keeps a new blended pixmap, giving the server back the least recently used ones beyond the
// limits (a few boxes, about four million pixels in all).
void keep_panel(PanelCache& cache, Display* display, const ShapeParams& params,
                unsigned long backdrop, Pixmap pixmap);

// The same for rows of boxes.
const BlendedRow* find_row(PanelCache& cache, const BlendedRow& key);
void keep_row(PanelCache& cache, Display* display, BlendedRow row);

// Gives every pixmap back (before the display closes, or when the look changes).
void clear_panels(PanelCache& cache, Display* display);
