// Rounded boxes already blended over one background pixel, kept on the server: a box drawn again
// over a clear frame with the same look is one copy instead of a read-back, a blend and a
// put-back. Each display context keeps its own; the redraw pass hands it to the boxes it draws.
#pragma once

#include <vector>

#include "toolkit/shape_raster.h"
#include "toolkit/x_handles.h"

struct BlendedPanel {
  ShapeParams params;
  unsigned long backdrop = 0;  // the pixel the box was blended over
  Pixmap pixmap = 0;           // the whole shape image, blended
  unsigned long last_use = 0;
};

struct PanelCache {
  std::vector<BlendedPanel> panels;
  unsigned long uses = 0;
  GC gc = nullptr;  // for filling the pixmaps: the pass's own GC may carry a clip
};

// The blended pixmap of these parameters over this pixel, or 0.
Pixmap find_panel(PanelCache& cache, const ShapeParams& params, unsigned long backdrop);

// Keeps a new blended pixmap, giving the server back the least recently used ones beyond the
// limits (a few boxes, about four million pixels in all).
void keep_panel(PanelCache& cache, Display* display, const ShapeParams& params,
                unsigned long backdrop, Pixmap pixmap);

// Gives every pixmap back (before the display closes, or when the look changes).
void clear_panels(PanelCache& cache, Display* display);
