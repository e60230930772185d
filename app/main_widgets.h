// SPDX-License-Identifier: MIT
// The main window's widgets in drawing order (later ones paint over earlier ones where they
// overlap): the one list that the redraw pass, its memory and the tests walk. Every kind in it
// is included here, so that whoever walks the list sees each kind's own operations.
#pragma once

#include <cstddef>
#include <tuple>
#include <utility>

#include "app/main_window.h"
#include "toolkit/widgets/button.h"
#include "toolkit/widgets/check_button.h"
#include "toolkit/widgets/entry.h"
#include "toolkit/widgets/graph.h"
#include "toolkit/widgets/label.h"
#include "toolkit/widgets/list_view.h"
#include "toolkit/draw_list.h"

namespace main_widgets_detail {

template <typename T, std::size_t N, std::size_t... I>
auto tie_each(T* (&slots)[N], std::index_sequence<I...>) {
  return std::tie(slots[I]...);
}

// Every slot of an array of widget pointers, in index order.
template <typename T, std::size_t N>
auto tie_each(T* (&slots)[N]) {
  return tie_each(slots, std::make_index_sequence<N>{});
}

}  // namespace main_widgets_detail

// References to the globals that hold the widgets (each null until build_main_window).
inline auto main_widget_slots() {
  using main_widgets_detail::tie_each;
  return std::tuple_cat(
      std::tie(title_label, status_label, full_label, graph, sample_list, top_label, top_entry,
               refresh_button, stop_button, example_button, selftest_button),
      tie_each(resource_checks), std::tie(summary_label));
}

inline constexpr std::size_t main_widget_count = std::tuple_size_v<decltype(main_widget_slots())>;

// Calls visit(widget, index) for every built widget of a window's slots in drawing order; index
// is its place in the list.
template <typename Slots, typename Visit>
void for_each_widget_in(Slots slots, Visit&& visit) {
  std::apply(
      [&](auto*&... slot) {
        std::size_t index = 0;
        ((slot ? visit(*slot, index) : void(), ++index), ...);
      },
      slots);
}

// The same for the main window's widgets; index is below main_widget_count.
template <typename Visit>
void for_each_main_widget(Visit&& visit) {
  for_each_widget_in(main_widget_slots(), visit);
}
