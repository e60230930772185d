// SPDX-License-Identifier: MIT
// Driving the cgroup ranking's window of the real program: where its rows and headers are, the
// ranking as Run selftest prints it, and waiting for the live watch's ticks.
#pragma once

#include <X11/Xlib.h>

#include <cstddef>
#include <string>
#include <vector>

#include "tests/support/app_session.h"

extern const char* const ranking_title;

// Where to click in the ranking's window: row n of the list (0 is "(whole machine)"), and the
// header of column c (0 is the path).
Point ranking_row_centre(int row);
Point ranking_header_centre(int column);

// One row of the report: the path, then the cells as the list shows them (blank ones left out).
struct ReportRow {
  std::string path;
  std::vector<std::string> cells;
};

// The rows of the last ranking report in the output; empty when the last selftest printed none.
std::vector<ReportRow> last_ranking_report(const std::string& out);
// The rows' paths, one blank after each: "(whole machine) a b ".
std::string paths_of(const std::vector<ReportRow>& rows);

// How often `needle` appears in `text`.
std::size_t count_of(const std::string& text, const std::string& needle);
// Reads output until `needle` has appeared `count` times in standard output.
bool wait_for_count(ChildProcess& child, const std::string& needle, std::size_t count,
                    double timeout_seconds);

// Clicks Run selftest and returns the report it prints after "SELFTEST OK".
std::vector<ReportRow> run_selftest_report(AppSession& app);
// Waits until the live watch has logged `ticks` more samples than the output holds now.
bool wait_for_ticks(AppSession& app, int ticks, double timeout_seconds = 20);

// A click (or a double click) at (x, y) of a window, by the pointer.
void click_window(Window window, const Point& at, int clicks = 1);
void press_key(Window window, const std::string& keysym_name);
