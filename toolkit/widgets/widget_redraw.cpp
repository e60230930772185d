// SPDX-License-Identifier: MIT
// How far box drawing reaches, shared by the widget kinds' extents.
#include "toolkit/widgets/widget_redraw.h"

#include <algorithm>

#include "toolkit/settings.h"

// A rounded box's shadow is its outline moved down by the offset and faded out over half the
// blur; a flat box has at most a wide outline. Two pixels more for the anti-aliased edge, and
// two to spare.
BoxReach box_reach() {
  if (!rounded_enabled()) return BoxReach{4, 4, 4};
  const ToolkitMetrics& m = toolkit_metrics;
  const int fade = (std::max(m.shadow_blur, 1) + 1) / 2;
  return BoxReach{fade + 4, std::max(fade - m.shadow_offset, 0) + 4,
                  std::max(fade + m.shadow_offset, 0) + 4};
}

Rect box_extent(const WidgetBase& w, bool text_may_overrun, const Rect& frame) {
  if (!w.visible) return Rect{};
  const BoxReach reach = box_reach();
  return Rect{w.x1 - reach.side, w.y1 - reach.up,
              text_may_overrun ? frame.right : w.x2 + reach.side, w.y2 + reach.down};
}

Rect flat_fill_area(const WidgetBase& w) {
  if (rounded_enabled() || !w.visible || w.x2 <= w.x1 || w.y2 <= w.y1) return Rect{};
  return widget_rect(w);
}
