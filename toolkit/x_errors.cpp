// SPDX-License-Identifier: MIT
// The process's X error handlers: protocol errors are counted, a lost connection ends the run.
#include "toolkit/x_errors.h"

#include <X11/Xlib.h>

#include <cstdio>
#include <cstdlib>

namespace {

unsigned long error_count = 0;
int last_error_code = 0;
std::FILE* lost_connection_report = stderr;

int record_x_error(Display*, XErrorEvent* event) {
  ++error_count;
  last_error_code = event->error_code;
  return 0;
}

int end_on_lost_connection(Display*) {
  std::fputs("error: lost connection to the X server\n", lost_connection_report);
  std::exit(1);
}

}  // namespace

void install_x_error_handlers(std::FILE* report) {
  lost_connection_report = report;
  XSetErrorHandler(record_x_error);
  XSetIOErrorHandler(end_on_lost_connection);
}

unsigned long x_error_count() { return error_count; }
int last_x_error_code() { return last_error_code; }
