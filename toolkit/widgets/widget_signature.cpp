// SPDX-License-Identifier: MIT
// The signature pieces every widget kind shares.
#include "toolkit/widgets/widget_signature.h"

#include "toolkit/display_context.h"

void put_base(SignatureWriter& out, const WidgetBase& w) {
  put(out, w.display);
  put(out, w.window);
  put(out, w.gc);
  put(out, w.screen);
  put(out, w.context);
  // The context above counts only as an address, so a style switched inside it shows up through
  // this value alone.
  put(out, w.context ? w.context->active_style : -1);
  put(out, w.x1);
  put(out, w.y1);
  put(out, w.x2);
  put(out, w.y2);
  // Strings carry their length first, so "ab" then "c" differs from "a" then "bc".
  put(out, w.text);
  put(out, w.style_name);
  put(out, w.visible);
  put(out, w.enabled);
  put(out, w.has_focus);
}
