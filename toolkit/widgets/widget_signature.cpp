// Widget signatures: every field a draw reads, as raw bytes, texts length-prefixed, written
// over the signature of the pass before.
#include "toolkit/widgets/widget_signature.h"

#include <cstring>
#include <type_traits>

#include "toolkit/display_context.h"
#include "toolkit/widgets/button.h"
#include "toolkit/widgets/check_button.h"
#include "toolkit/widgets/entry.h"
#include "toolkit/widgets/graph.h"
#include "toolkit/widgets/label.h"
#include "toolkit/widgets/list_view.h"

namespace {

// Gathers the pieces in a buffer and settles it against the recorded bytes at their place,
// writing only from the first difference on: an unchanged widget costs reads, no copy, and a
// piece costs a copy into the buffer, not a comparison of its own.
struct SignatureWriter {
  explicit SignatureWriter(std::string& r) : recorded(r) {}
  std::string& recorded;
  std::size_t position = 0;  // bytes of `recorded` settled so far
  bool changed = false;
  std::size_t pending = 0;
  char buffer[2048];
};

void settle(SignatureWriter& out, const char* data, std::size_t size) {
  if (!out.changed) {
    if (out.position + size <= out.recorded.size() &&
        std::memcmp(out.recorded.data() + out.position, data, size) == 0) {
      out.position += size;
      return;
    }
    out.changed = true;
    out.recorded.resize(out.position);
  }
  out.recorded.append(data, size);
  out.position += size;
}

void settle_pending(SignatureWriter& out) {
  settle(out, out.buffer, out.pending);
  out.pending = 0;
}

void put_bytes(SignatureWriter& out, const void* data, std::size_t size) {
  if (size == 0) return;  // an empty vector's data() may be null, which memcpy must not see
  if (size > sizeof out.buffer - out.pending) {
    settle_pending(out);
    if (size > sizeof out.buffer) {
      settle(out, static_cast<const char*>(data), size);
      return;
    }
  }
  std::memcpy(out.buffer + out.pending, data, size);
  out.pending += size;
}

bool finish(SignatureWriter& out) {
  settle_pending(out);
  if (!out.changed && out.position != out.recorded.size()) {
    out.changed = true;
    out.recorded.resize(out.position);
  }
  return out.changed;
}

template <typename T>
void put(SignatureWriter& out, const T& value) {
  static_assert(std::is_arithmetic<T>::value || std::is_pointer<T>::value, "plain values only");
  put_bytes(out, &value, sizeof value);
}

void put(SignatureWriter& out, const std::string& text) {
  put(out, text.size());
  put_bytes(out, text.data(), text.size());
}

void put(SignatureWriter& out, const Rgb& c) {
  put(out, c.r);
  put(out, c.g);
  put(out, c.b);
}

void put(SignatureWriter& out, const Candle& c);
void put(SignatureWriter& out, const GraphSeries& s);
void put(SignatureWriter& out, const ListColumn& c);
void put(SignatureWriter& out, const ListRow& r);

template <typename T>
void put(SignatureWriter& out, const std::vector<T>& items) {
  put(out, items.size());
  if constexpr (std::is_arithmetic<T>::value) {
    put_bytes(out, items.data(), items.size() * sizeof(T));
  } else {
    for (const T& item : items) put(out, item);
  }
}

void put(SignatureWriter& out, const Candle& c) {
  put(out, c.open);
  put(out, c.high);
  put(out, c.low);
  put(out, c.close);
}

void put(SignatureWriter& out, const GraphSeries& s) {
  put(out, s.name);
  put(out, s.color);
  put(out, s.kind);
  put(out, s.values);
  put(out, s.candles);
  put(out, s.up_color);
  put(out, s.down_color);
}

void put(SignatureWriter& out, const ListColumn& c) {
  put(out, c.title);
  put(out, c.width);
}

void put(SignatureWriter& out, const ListRow& r) { put(out, r.cells); }

// The shared fields, and the style the context resolves for them.
void put_base(SignatureWriter& out, const WidgetBase& w) {
  put(out, w.display);
  put(out, w.window);
  put(out, w.gc);
  put(out, w.screen);
  put(out, w.context);
  put(out, w.context ? w.context->active_style : -1);
  put(out, w.x1);
  put(out, w.y1);
  put(out, w.x2);
  put(out, w.y2);
  put(out, w.class_name);
  put(out, w.text);
  put(out, w.style_name);
  put(out, w.visible);
  put(out, w.enabled);
  put(out, w.has_focus);
}

}  // namespace

bool record_signature(const Label& label, std::string& recorded) {
  SignatureWriter out(recorded);
  put_base(out, label);
  put(out, label.xalign);
  put(out, label.yalign);
  put(out, label.wrap);
  put(out, label.selectable);
  put(out, label.use_underline);
  put(out, label.sel_start);
  put(out, label.sel_end);
  put(out, label.disabled_fg);
  put(out, label.selection_bg);
  return finish(out);
}

bool record_signature(const Button& button, std::string& recorded) {
  SignatureWriter out(recorded);
  put_base(out, button);
  put(out, button.pressed);
  put(out, button.is_default);
  put(out, button.disabled_fg);
  return finish(out);
}

bool record_signature(const CheckButton& check, std::string& recorded) {
  SignatureWriter out(recorded);
  put_base(out, check);
  put(out, check.pressed);
  put(out, check.checked);
  put(out, check.indeterminate);
  put(out, check.box_on_right);
  put(out, check.disabled_fg);
  put(out, check.box_color);
  return finish(out);
}

bool record_signature(const Entry& entry, std::string& recorded) {
  SignatureWriter out(recorded);
  put_base(out, entry);
  put(out, entry.placeholder);
  for (int v : {entry.caret, entry.anchor, entry.scroll_x, entry.max_length, entry.alignment,
                entry.case_mode})
    put(out, v);
  for (bool v : {entry.editable, entry.password, entry.reveal_password, entry.digits_only,
                 entry.hide_selection_unfocused, entry.select_all_on_click, entry.mouse_selecting,
                 entry.caret_shown})
    put(out, v);
  for (const Rgb& c : {entry.fill_color, entry.disabled_fill_color, entry.focus_color,
                       entry.selection_color, entry.placeholder_color, entry.disabled_text_color,
                       entry.caret_color})
    put(out, c);
  return finish(out);
}

bool record_signature(const GraphWidget& graph, std::string& recorded) {
  SignatureWriter out(recorded);
  put_base(out, graph);
  put(out, graph.series);
  put(out, graph.x_labels);
  for (double v : {graph.view_start, graph.view_count, graph.y_min, graph.y_max,
                   graph.drag_view_start})
    put(out, v);
  for (int v : {graph.min_left_margin, graph.bottom_margin, graph.drag_x, graph.hover_x,
                graph.hover_y})
    put(out, v);
  put(out, graph.auto_range);
  put(out, graph.dragging);
  put(out, graph.hovering);
  put(out, graph.bg_color);
  put(out, graph.grid_color);
  put(out, graph.axis_color);
  return finish(out);
}

// Everything a list's draw reads but its rows and what only the rows are drawn with.
static void put_list_frame(SignatureWriter& out, const ListView& list) {
  put_base(out, list);
  put(out, list.view_mode);
  put(out, list.header_height);
  put(out, list.columns);
  put(out, list.bg_color);
  put(out, list.disabled_text_color);
}

bool record_signature_without_rows(const ListView& list, std::string& recorded) {
  SignatureWriter out(recorded);
  put_list_frame(out, list);
  return finish(out);
}

bool record_signature(const ListView& list, std::string& recorded) {
  SignatureWriter out(recorded);
  put_list_frame(out, list);
  for (int v : {list.selected, list.top_row, list.row_height}) put(out, v);
  put(out, list.rows);
  put(out, list.selection_color);
  put(out, list.grid_color);
  return finish(out);
}
