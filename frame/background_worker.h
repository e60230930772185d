// SPDX-License-Identifier: MIT
// The worker thread behind --logging and --screenshot, and the SIGINT/SIGTERM/SIGHUP handlers.
#pragma once

#include <X11/Xlib.h>

#include <atomic>
#include <functional>
#include <string>
#include <vector>

// Set by the signal handlers, read by the worker.
extern std::atomic<int> worker_stop_requested;
// Read end watched by the worker, write end written by the signal handlers; -1 until created.
// Never drained: once a byte is in it, every later wait ends at once.
extern int stop_pipe[2];

// What the CSV log records, as the program that logs defines it: the app column's value, the
// columns after timestamp, app and event, and one sample row's cells. The worker calls
// `sample` on its own thread while it holds logger_mutex; it must be set when logging.
struct CsvSampler {
  std::string app_name;
  std::vector<std::string> columns;
  std::function<std::vector<std::string>()> sample;
};

// Does nothing unless a screenshot or logging was requested. Ends the process with status 2
// when the worker thread cannot be started (before the log is touched) or the CSV log cannot
// be opened.
void start_background_worker(Display* display, Window window, const CsvSampler& sampler);

// Called before the main thread closes the display: keeps the worker from touching the display
// afterwards. Once a capture has begun, the worker ends the process and this never returns.
void release_worker_display();
