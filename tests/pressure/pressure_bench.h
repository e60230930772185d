// SPDX-License-Identifier: MIT
// A pressure context bound to widgets of its own (no display) and a captured console.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "pressure/live_watch.h"
#include "pressure/pressure_context.h"
#include "pressure/sample_history.h"
#include "toolkit/display_context.h"
#include "toolkit/widgets/check_button.h"
#include "toolkit/widgets/entry.h"
#include "toolkit/widgets/graph.h"
#include "toolkit/widgets/label.h"
#include "toolkit/widgets/list_view.h"

// Everything written to the stream so far, and what arrived since the last call of fresh().
class CapturedOutput {
 public:
  CapturedOutput() : file_(open_memstream(&data_, &size_)) {}
  CapturedOutput(const CapturedOutput&) = delete;
  CapturedOutput& operator=(const CapturedOutput&) = delete;
  ~CapturedOutput() {
    std::fclose(file_);
    std::free(data_);
  }
  std::FILE* file() { return file_; }
  std::string all() {
    std::fflush(file_);
    return std::string(data_, size_);
  }
  std::string fresh() {
    std::string text = all();
    std::string news = text.substr(seen_);
    seen_ = text.size();
    return news;
  }

 private:
  char* data_ = nullptr;
  std::size_t size_ = 0;
  std::size_t seen_ = 0;
  std::FILE* file_;
};

// One history list as a vector, to compare whole lists.
inline std::vector<double> values_of(const ChunkedValues& values) {
  return {values.begin(), values.end()};
}

// The list's column titles, in order.
inline std::vector<std::string> titles(const ListView& list) {
  std::vector<std::string> result;
  for (const ListColumn& column : list.columns) result.push_back(column.title);
  return result;
}

struct PressureBench {
  DisplayContext display_context;
  PressureState state;
  Label status_label{nullptr, 0, 0, nullptr, &display_context, 10, 30, 900, 20};
  Label full_label{nullptr, 0, 0, nullptr, &display_context, 10, 50, 900, 20};
  Label summary_label{nullptr, 0, 0, nullptr, &display_context, 10, 600, 900, 20};
  GraphWidget graph{nullptr, 0, 0, nullptr, &display_context, 10, 80, 900, 250};
  ListView sample_list{nullptr, 0, 0, nullptr, &display_context, 10, 340, 900, 200};
  Entry top_entry{nullptr, 0, 0, nullptr, &display_context, 60, 550, 60, 30};
  CheckButton checks[psi_resource_count] = {
      {nullptr, 0, 0, nullptr, &display_context, 300, 550, 80, 30},
      {nullptr, 0, 0, nullptr, &display_context, 390, 550, 80, 30},
      {nullptr, 0, 0, nullptr, &display_context, 480, 550, 80, 30}};
  CapturedOutput output;
  CapturedOutput errors;
  int redraws = 0;
  PressureSource source;
  PressureFiles files;
  PressureContext context;

  explicit PressureBench(const std::string& psi_directory = "/nonexistent/stallviz-psi") {
    top_entry.text = "20";
    context.state = &state;
    context.status_label = &status_label;
    context.full_label = &full_label;
    context.summary_label = &summary_label;
    context.graph = &graph;
    context.sample_list = &sample_list;
    context.top_entry = &top_entry;
    for (int r = 0; r < psi_resource_count; ++r) {
      checks[r].checked = state.selected[r];  // as the main window's start
      context.resource_checks[r] = &checks[r];
    }
    context.redraw = [this] { ++redraws; };
    context.out = output.file();
    context.err = errors.file();
    source.directory = psi_directory;
    context.source = &source;
    context.files = &files;
  }

  // Ticks or unticks check button r, then runs the action its on_toggled callback runs.
  void set_check(int r, bool checked) {
    checks[r].checked = checked;
    on_resource_toggled(context);
  }

  // Plots `series` (STALLVIZ_SERIES's grammar) instead of the default, the check buttons as
  // the main window builds them for it.
  void choose(const char* series) {
    SeriesChoice choice;
    std::string error;
    if (!parse_series_choice(series, choice, error)) std::abort();
    choose(choice);
  }

  void choose(const SeriesChoice& choice) {
    set_series_choice(state, choice);
    for (int r = 0; r < psi_resource_count; ++r) {
      checks[r].checked = state.selected[r];
      context.resource_checks[r] = takes_part(choice, r) ? &checks[r] : nullptr;
    }
  }

  void select(bool cpu, bool memory, bool io) {
    state.selected[0] = cpu;
    state.selected[1] = memory;
    state.selected[2] = io;
  }
};
