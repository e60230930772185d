// SPDX-License-Identifier: MIT
// The pressure actions: live watch start, tick and stop, the example sequence, the resource
// check buttons and the "full avg10:" line.
#include "pressure/live_watch.h"

#include <utility>

#include "pressure/bursts.h"
#include "pressure/pressure_context.h"
#include "pressure/psi_reader.h"
#include "pressure/reports.h"
#include "pressure/resources.h"
#include "pressure/sample_history.h"
#include "pressure/text_format.h"
#include "pressure/view_refresh.h"
#include "toolkit/widgets/check_button.h"
#include "toolkit/widgets/label.h"

// "no resources selected -- tick CPU, MEM or IO", with every check button's caption.
static std::string no_selection_status() {
  std::string text = "no resources selected -- tick ";
  for (int r = 0; r < psi_resource_count; ++r) {
    if (r > 0) text += r + 1 < psi_resource_count ? ", " : " or ";
    text += psi_resources[r].caption;
  }
  return text;
}

static void set_label(Label* label, const std::string& text) {
  if (label) set_text(*label, text);
}

static void run_redraw(PressureContext& context) {
  if (context.redraw) context.redraw();
}

// ---- live watch

static bool read_resource(const PressureContext& context, int r, PsiReading& reading) {
  return read_psi_kept(*context.files, r, reading, *context.source) == 0;
}

// A file the watch could not open for want of descriptors is said on standard error, once per
// start; true when there was one.
static bool report_descriptor_shortage(PressureContext& context) {
  const int shortage = descriptor_shortage(*context.files);
  if (shortage != 0) write_and_flush(context.err, format_open_failure(*context.source, shortage));
  return shortage != 0;
}

// Why no selected file could be read: for want of descriptors, or (the kernel's doing) that the
// files are not there.
static void report_not_readable(PressureContext& context) {
  const std::string& source = context.source->shown_name;
  if (report_descriptor_shortage(context)) {
    set_label(context.status_label, source + " could not be opened");
    return;
  }
  write_and_flush(context.out, "stallviz: " + source +
                                   " is not available on this system (kernel < 4.20 or PSI "
                                   "disabled); no pressure data to graph\n");
  set_label(context.status_label, source + " not available");
}

// Reads every selected resource into `latest`; true when at least one read succeeded.
static bool read_selected_into_latest(PressureContext& context) {
  PressureState& state = *context.state;
  bool any_read = false;
  for (int r = 0; r < psi_resource_count; ++r) {
    if (!state.selected[r]) {
      state.has_reading[r] = false;
      continue;
    }
    state.has_reading[r] = read_resource(context, r, state.latest[r]);
    any_read = any_read || state.has_reading[r];
  }
  return any_read;
}

void start_live_watch(PressureContext& context) {
  PressureState& state = *context.state;
  clear_history(state);
  // A new watch opens its files anew: a cgroup made again since is the one it watches.
  close_pressure_files(*context.files);
  if (!any_selected(state)) {
    state.live_watch_on = false;
    set_label(context.status_label, no_selection_status());
  } else if (read_selected_into_latest(context)) {
    report_descriptor_shortage(context);
    update_full_label(context);
    print_history_header(context);
    state.watch_start = monotonic_seconds();
    state.watch_start_set = true;
    state.data_is_live = true;
    state.live_watch_on = true;
    set_label(context.status_label, "watching live...");
  } else {
    state.live_watch_on = false;
    report_not_readable(context);
  }
  refresh_graph_and_list(context);
  run_redraw(context);
}

// Records one tick's readings; an unreadable resource repeats its last good value, or 0.
static void record_live_sample(PressureContext& context, const PsiReading readings[],
                               const bool ok[]) {
  PressureState& state = *context.state;
  double now = monotonic_seconds();
  double values[psi_resource_count] = {};
  for (int r = 0; r < psi_resource_count; ++r) {
    if (ok[r]) {
      state.has_reading[r] = true;
      state.latest[r] = readings[r];
    }
    values[r] = state.has_reading[r] ? plotted_value(psi_resources[r], state.latest[r]) : 0;
  }
  update_full_label(context);
  append_sample(context, values, now - state.watch_start);
}

void take_live_sample(PressureContext& context) {
  PressureState& state = *context.state;
  PsiReading readings[psi_resource_count];
  bool ok[psi_resource_count] = {};
  bool goes_ahead = false;
  bool cgroup_gone = false;
  for (int r = 0; r < psi_resource_count; ++r) {
    const int result = read_psi_kept(*context.files, r, readings[r], *context.source);
    ok[r] = result == 0;
    cgroup_gone = cgroup_gone || result == psi_file_gone;
    goes_ahead = goes_ahead || (ok[r] && state.selected[r]);
  }
  if (goes_ahead && !cgroup_gone) {
    record_live_sample(context, readings, ok);
  } else {
    const std::string& source = context.source->shown_name;
    write_and_flush(context.out, "stallviz: lost " + source + "; stopping\n");
    state.live_watch_on = false;
    set_label(context.status_label, source + " went away");
  }
  refresh_graph_and_list(context);
}

std::string format_stop_summary(const PressureState& state) {
  std::string text = "stallviz: stopped after ";
  text += format_piece(256, "%ld samples", static_cast<long>(state.sample_count));
  for (int r = 0; r < psi_resource_count; ++r) {
    if (!state.selected[r] || state.avg10_history[r].empty()) continue;
    text += format_piece(256, "; max %s %.2f%%", psi_resources[r].name,
                         history_min_max(state, r).max);
  }
  return text;
}

void stop_live_watch(PressureContext& context) {
  PressureState& state = *context.state;
  if (!state.live_watch_on) return;
  state.live_watch_on = false;
  if (state.sample_count > 0) print_history(context);
  PsiReading readings[psi_resource_count];
  bool ok[psi_resource_count] = {};
  for (int r = 0; r < psi_resource_count; ++r)
    ok[r] = state.selected[r] && read_resource(context, r, readings[r]);
  print_final_report(context, readings, ok);
  std::string summary = format_stop_summary(state);
  write_and_flush(context.out, summary + "\n");
  set_label(context.status_label, "stopped");
  set_label(context.summary_label, summary + format_burst_counts(state));
  run_redraw(context);
}

// ---- example data

static void fill_example_final_readings(PsiReading readings[psi_resource_count]) {
  for (int r = 0; r < psi_resource_count; ++r) {
    const ExampleData& example = psi_resources[r].example;
    readings[r].some_avg60 = example.some_avg60;
    readings[r].some_avg300 = example.some_avg300;
    readings[r].full_avg60 = example.full_avg60;
    readings[r].full_avg300 = example.full_avg300;
    readings[r].has_full = 1;
  }
}

static void append_example_samples(PressureContext& context) {
  for (int i = 0; i < example_sample_count; ++i) {
    double values[psi_resource_count];
    for (int r = 0; r < psi_resource_count; ++r) values[r] = psi_resources[r].example.values[i];
    append_sample(context, values, 2.0 * (i + 1));
  }
}

static void print_example_final_report(PressureContext& context) {
  PsiReading readings[psi_resource_count];
  bool ok[psi_resource_count];
  for (bool& each : ok) each = true;
  fill_example_final_readings(readings);
  print_final_report(context, readings, ok);
}

void show_example_data(PressureContext& context) {
  PressureState& state = *context.state;
  state.live_watch_on = false;
  state.data_is_live = false;
  clear_history(state);
  state.watch_start = monotonic_seconds();
  state.watch_start_set = true;
  for (int r = 0; r < psi_resource_count; ++r) {
    state.latest[r].full_avg10 = psi_resources[r].example.full_avg10;
    state.has_reading[r] = true;
  }
  update_full_label(context);
  print_history_header(context);
  append_example_samples(context);
  if (state.sample_count > 0) print_history(context);
  print_example_final_report(context);
  write_and_flush(context.out,
                  format_text("example: ok (%d samples, synthetic PSI sequence)\n",
                              example_sample_count));
  set_label(context.status_label, format_text("mock data (%d samples)", example_sample_count));
  refresh_graph_and_list(context);
  run_redraw(context);
}

// ---- selection and the full label

void on_resource_toggled(PressureContext& context) {
  PressureState& state = *context.state;
  for (int r = 0; r < psi_resource_count; ++r)
    if (context.resource_checks[r]) state.selected[r] = context.resource_checks[r]->checked;
  update_full_label(context);
  refresh_graph_and_list(context);
  bool any = any_selected(state);
  if (state.live_watch_on && any) print_history_header(context);
  if (!any) set_label(context.status_label, no_selection_status());
  run_redraw(context);
}

std::string format_full_label(const PressureState& state) {
  if (!any_selected(state)) return "full avg10: (no resources selected)";
  std::string text = "full avg10:";
  for (int r = 0; r < psi_resource_count; ++r) {
    if (!state.selected[r]) continue;
    double value = state.has_reading[r] ? state.latest[r].full_avg10 : 0;
    append_resource_percent(text, "  ", psi_resources[r].name, value);
  }
  return cut_text(std::move(text), 511);
}

void update_full_label(PressureContext& context) {
  set_label(context.full_label, format_full_label(*context.state));
}
