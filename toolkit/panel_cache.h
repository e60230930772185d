// SPDX-License-Identifier: MIT
// Anti-aliased shapes already blended over one pixel, kept on the server: shapes drawn again over
// that pixel are one copy instead of a read-back, a blend and a put-back. Each display context
// keeps its own; the redraw pass hands it to the shapes it replays.
#pragma once

#include <cstddef>
#include <vector>

#include "toolkit/shape_raster.h"
#include "toolkit/x_handles.h"

struct BlendedShapes {
  std::vector<PlacedShape> shapes;  // where they lay when blended: they match shapes in the
                                    // same places relative to the first
  unsigned long backdrop = 0;       // the pixel they were blended over
  Pixmap pixmap = 0;                // their ink, blended
  long pixels = 0;
  unsigned long last_use = 0;
};

struct PanelCache {
  std::vector<BlendedShapes> kept;
  unsigned long uses = 0;
  GC gc = nullptr;  // for filling the pixmaps: the pass's own GC may carry a clip
};

// The blended pixmap of these shapes over this pixel, or 0.
Pixmap find_blended(PanelCache& cache, const PlacedShape* shapes, std::size_t count,
                    unsigned long backdrop);

// Keeps a new blended pixmap of `pixels` pixels, giving the server back the least recently used
// ones beyond the limits (a dozen, about four million pixels in all).
void keep_blended(PanelCache& cache, Display* display, const PlacedShape* shapes, std::size_t count,
                  unsigned long backdrop, Pixmap pixmap, long pixels);

// Gives every pixmap and the cache's GC back, for a context whose window goes while the display
// stays.
void clear_panels(PanelCache& cache, Display* display);
