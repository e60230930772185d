// SPDX-License-Identifier: MIT
// The pressure actions: live watch start, tick and stop, the example sequence, the resource
// check buttons and the "full avg10:" line.
#include "pressure/live_watch.h"

#include <cerrno>
#include <cmath>
#include <cstring>
#include <utility>
#include <vector>

#include "pressure/bursts.h"
#include "pressure/example_data.h"
#include "pressure/pressure_context.h"
#include "pressure/psi_reader.h"
#include "pressure/reports.h"
#include "pressure/resources.h"
#include "pressure/sample_history.h"
#include "pressure/text_format.h"
#include "pressure/view_refresh.h"
#include "toolkit/widgets/check_button.h"
#include "toolkit/widgets/label.h"

// "no resources selected -- tick CPU, MEM or IO", with the caption of every check button.
static std::string no_selection_status(const PressureState& state) {
  std::vector<std::string> captions;
  for (int r = 0; r < psi_resource_count; ++r)
    if (takes_part(state.choice, r)) captions.push_back(psi_resources[r].caption);
  return "no resources selected -- tick " + listed(captions, " or ");
}

static void set_label(Label* label, const std::string& text) {
  if (label) set_text(*label, text);
}

static void run_redraw(PressureContext& context) {
  if (context.redraw) context.redraw();
}

// ---- reading the files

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

// Why the read of resource r that just failed did, as the reader left it.
static std::string read_failure_reason(const PressureContext& context, int r) {
  const int open_error = context.files->kept[r].open_error;
  if (open_error == EMFILE || open_error == ENFILE) return "";
  if (context.files->kept[r].fd >= 0)
    return std::string("no ") + line_word(psi_resources[r].line) + " line";
  return std::strerror(errno);
}

// "memory some avg10 and memory some exact": the chosen series of the resource.
static std::string chosen_series_of(const SeriesChoice& choice, int r) {
  std::vector<std::string> names;
  for (int k = 0; k < choice.count; ++k)
    if (choice.series[k].resource == r) names.push_back(series_name(choice.series[k]));
  return listed(names, " and ");
}

// Why each resource's read failed this time; "" for one that was read, or is read though it
// takes no part, or could not be opened for want of descriptors (said once by itself). A read
// that found the watched cgroup gone ends the watch.
struct ReadFailures {
  std::string reasons[psi_resource_count];
  bool cgroup_gone = false;
};

// Reads every resource the watch reads, each with its time, keeping the read before for the
// exact shares.
static void read_resources(PressureContext& context, ReadFailures& failures) {
  PressureState& state = *context.state;
  for (int r = 0; r < psi_resource_count; ++r) {
    if (!reads_resource(state, r)) continue;
    state.readings_before[r] = state.readings[r];
    ResourceReading& read = state.readings[r];
    const int result = read_psi_kept(*context.files, r, read.reading, *context.source);
    read.ok = result == 0;
    failures.cgroup_gone = failures.cgroup_gone || result == psi_file_gone;
    if (!read.ok && takes_part(state.choice, r))
      failures.reasons[r] = read_failure_reason(context, r);
    read.time_us = monotonic_microseconds();
  }
}

// One line on the error stream for each resource whose read failed, naming what it leaves
// empty; said once, until a read of it works again.
static void tell_read_failures(PressureContext& context, const ReadFailures& failures) {
  PressureState& state = *context.state;
  for (int r = 0; r < psi_resource_count; ++r) {
    if (state.readings[r].ok) state.read_failure_told[r] = false;
    if (failures.reasons[r].empty() || state.read_failure_told[r]) continue;
    state.read_failure_told[r] = true;
    write_and_flush(context.err, "stallviz: cannot read " +
                                     pressure_file_path(*context.source, psi_resources[r]) + " (" +
                                     failures.reasons[r] + "): " +
                                     chosen_series_of(state.choice, r) + " shown as not read\n");
  }
}

// ---- live watch

// Reads every resource the watch reads; a selected one's read goes into `latest`. True when at
// least one selected resource was read.
static bool read_watch_start(PressureContext& context, ReadFailures& failures) {
  PressureState& state = *context.state;
  read_resources(context, failures);
  bool any_read = false;
  for (int r = 0; r < psi_resource_count; ++r) {
    state.readings_before[r] = ResourceReading{};  // the first read of a watch has none
    const bool ok = state.selected[r] && state.readings[r].ok;
    if (ok) state.latest[r] = state.readings[r].reading;
    state.has_reading[r] = ok;
    any_read = any_read || ok;
  }
  return any_read;
}

static void start_watching(PressureContext& context, const ReadFailures& failures) {
  PressureState& state = *context.state;
  tell_read_failures(context, failures);
  update_full_label(context);
  print_history_header(context);
  state.watch_start = monotonic_seconds();
  state.watch_start_set = true;
  state.data_is_live = true;
  state.live_watch_on = true;
  set_label(context.status_label, "watching live...");
}

// ---- a feed in the files' place: the watch's start, tick and stop ask it

static void stop_feed(PressureContext& context) {
  if (has_feed(context.feed)) context.feed.stop(context);
}

static void start_fed_watch(PressureContext& context) {
  PressureState& state = *context.state;
  state.live_watch_on = context.feed.start(context);
  if (!state.live_watch_on) return;
  state.data_is_live = true;
  update_full_label(context);
  print_history_header(context);
  state.watch_start = monotonic_seconds();
  state.watch_start_set = true;
  set_label(context.status_label, "watching live...");
}

void start_live_watch(PressureContext& context) {
  PressureState& state = *context.state;
  clear_history(state);
  // A new watch opens its files anew: a cgroup made again since is the one it watches.
  close_pressure_files(*context.files);
  stop_feed(context);
  ReadFailures failures;
  if (!any_selected(state)) {
    state.live_watch_on = false;
    set_label(context.status_label, no_selection_status(state));
  } else if (has_feed(context.feed)) {
    start_fed_watch(context);
  } else if (read_watch_start(context, failures)) {
    report_descriptor_shortage(context);
    start_watching(context, failures);
  } else {
    state.live_watch_on = false;
    report_not_readable(context);
  }
  refresh_graph_and_list(context);
  run_redraw(context);
}

// Records one tick's reads: every chosen series' value, a gap where its file was not read.
static void record_live_sample(PressureContext& context) {
  PressureState& state = *context.state;
  const double now = monotonic_seconds();
  for (int r = 0; r < psi_resource_count; ++r) {
    if (!state.readings[r].ok) continue;
    state.has_reading[r] = true;
    state.latest[r] = state.readings[r].reading;
  }
  double values[max_series] = {};
  for (int k = 0; k < state.choice.count; ++k) {
    const int r = state.choice.series[k].resource;
    values[k] = series_value(state.choice.series[k], state.readings_before[r], state.readings[r]);
  }
  update_full_label(context);
  append_sample(context, values, now - state.watch_start);
}

void take_live_sample(PressureContext& context) {
  PressureState& state = *context.state;
  if (has_feed(context.feed)) {
    context.feed.tick(context);
    refresh_graph_and_list(context);
    return;
  }
  ReadFailures failures;
  read_resources(context, failures);
  bool goes_ahead = false;
  for (int r = 0; r < psi_resource_count; ++r)
    goes_ahead = goes_ahead || (state.readings[r].ok && state.selected[r]);
  if (goes_ahead && !failures.cgroup_gone) {
    tell_read_failures(context, failures);
    record_live_sample(context);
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
  for (int k = 0; k < state.choice.count; ++k) {
    MinMax range;
    if (!series_shown(state, k) || !history_range(state, k, range)) continue;
    text += format_piece(256, "; max %s %.2f%%", state.texts.labels[k].c_str(), range.max);
  }
  return text;
}

static void print_files_final_report(PressureContext& context) {
  const PressureState& state = *context.state;
  PsiReading readings[psi_resource_count];
  bool ok[psi_resource_count] = {};
  for (int r = 0; r < psi_resource_count; ++r)
    ok[r] = state.selected[r] && read_resource(context, r, readings[r]);
  print_final_report(context, readings, ok);
}

void stop_live_watch(PressureContext& context) {
  PressureState& state = *context.state;
  if (!state.live_watch_on) return;
  state.live_watch_on = false;
  if (state.sample_count > 0) print_history(context);
  if (has_feed(context.feed)) {
    context.feed.stop(context);
    write_and_flush(context.out, context.feed.final_report(state));
  } else {
    print_files_final_report(context);
  }
  std::string summary = format_stop_summary(state);
  write_and_flush(context.out, summary + "\n");
  set_label(context.status_label, "stopped");
  set_label(context.summary_label, summary + format_burst_counts(state));
  run_redraw(context);
}

// ---- example data

static void append_example_samples(PressureContext& context) {
  const SeriesChoice& choice = context.state->choice;
  for (int i = 0; i < example_sample_count; ++i) {
    double values[max_series] = {};
    for (int k = 0; k < choice.count; ++k) values[k] = example_series_value(choice.series[k], i);
    append_sample(context, values, 2.0 * (i + 1));
  }
}

static void print_example_final_report(PressureContext& context) {
  PsiReading readings[psi_resource_count];
  bool ok[psi_resource_count];
  for (int r = 0; r < psi_resource_count; ++r) {
    readings[r] = example_final_reading(r);
    ok[r] = true;
  }
  print_final_report(context, readings, ok);
}

void show_example_data(PressureContext& context) {
  PressureState& state = *context.state;
  stop_feed(context);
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
  write_and_flush(context.out, format_text("example: ok (%d samples, synthetic PSI sequence)\n",
                                           example_sample_count));
  set_label(context.status_label, format_text("mock data (%d samples)", example_sample_count));
  refresh_graph_and_list(context);
  run_redraw(context);
}

// ---- selection and the full label

void on_resource_toggled(PressureContext& context) {
  PressureState& state = *context.state;
  for (int r = 0; r < psi_resource_count; ++r)
    if (context.resource_checks[r] && takes_part(state.choice, r))
      state.selected[r] = context.resource_checks[r]->checked;
  update_full_label(context);
  refresh_graph_and_list(context);
  bool any = any_selected(state);
  if (state.live_watch_on && any) print_history_header(context);
  if (!any) set_label(context.status_label, no_selection_status(state));
  run_redraw(context);
}

// The chosen series that is resource r's "full avg10"; -1 when none is.
static int full_avg10_series(const SeriesChoice& choice, int r) {
  for (int k = 0; k < choice.count; ++k) {
    const SeriesSpec& series_spec = choice.series[k];
    if (series_spec.resource == r && series_spec.line == PsiLineKind::full &&
        series_spec.measure == SeriesMeasure::avg10)
      return k;
  }
  return -1;
}

// Samples without reads (a recorded log): the last sample's "full avg10" of each selected
// resource whose series the samples hold, "-" for a gap.
static std::string format_recorded_full_label(const PressureState& state) {
  std::string text = "full avg10:";
  bool any = false;
  for (int r = 0; r < psi_resource_count; ++r) {
    const int k = full_avg10_series(state.choice, r);
    if (!state.selected[r] || k < 0) continue;
    const ChunkedValues& history = state.series_history[static_cast<std::size_t>(k)];
    append_resource_percent(text, "  ", psi_resources[r].name,
                            history.empty() ? std::nan("") : history.back());
    any = true;
  }
  if (!any) return "full avg10: (none in the log)";
  return cut_text(std::move(text), 511);
}

std::string format_full_label(const PressureState& state) {
  if (!any_selected(state)) return "full avg10: (no resources selected)";
  if (state.calendar_times) return format_recorded_full_label(state);
  std::string text = "full avg10:";
  for (int r = 0; r < psi_resource_count; ++r) {
    if (!state.selected[r]) continue;
    double value = state.has_reading[r] ? state.latest[r].full_avg10 : 0;
    append_resource_percent(text, "  ", psi_resources[r].name, value);
  }
  return cut_text(std::move(text), 511);
}

void update_full_label(PressureContext& context) {
  // The example's data is the example's own, whatever feeds the watch.
  const bool fed = has_feed(context.feed) && context.state->data_is_live;
  set_label(context.full_label, fed ? context.feed.full_line : format_full_label(*context.state));
}
