// SPDX-License-Identifier: MIT
// What the pressure actions act on: the state, the widgets they fill, where the console
// output goes, the redraw pass, the source the pressure files are read from and the
// descriptors the live watch keeps on them, the feed that takes the files' place (a server),
// and what takes the whole live watch's place (a recorded log). The main window binds one to
// its widgets; tests bind one to widgets of their own.
#pragma once

#include <cstdio>
#include <functional>
#include <string>

#include "pressure/pressure_source.h"
#include "pressure/resources.h"
#include "pressure/sample_feed.h"
#include "pressure/view_refresh.h"

struct PressureState;
struct SampleSource;
struct Label;
struct GraphWidget;
struct ListView;
struct Entry;
struct CheckButton;

struct PressureContext {
  PressureState* state = nullptr;
  // Any widget may be missing (null); every user skips it then.
  Label* status_label = nullptr;
  Label* full_label = nullptr;
  Label* summary_label = nullptr;
  GraphWidget* graph = nullptr;
  ListView* sample_list = nullptr;
  Entry* top_entry = nullptr;
  CheckButton* resource_checks[psi_resource_count] = {};
  std::function<void()> redraw;  // the redraw pass; empty: no redraw
  std::FILE* out = stdout;       // flushed after every report
  std::FILE* err = stderr;       // the trigger bursts' lines, what a read or a feed failed at
  const PressureSource* source = &pressure_source;  // never null
  PressureFiles* files = &pressure_files;           // never null; the live watch reads these
  // What feeds the history in place of the live watch (sources/sample_source.h); null: the
  // live watch.
  const SampleSource* sample_source = nullptr;
  SampleFeed feed;  // empty: the live watch reads the files; else the feed's source alone
  // The rows the last refresh formatted, reused while their sample and selection match.
  std::vector<FormattedRow> formatted_rows;
};
