// SPDX-License-Identifier: MIT
// The entry point: the command line first, then the display, the window, the styles, the
// widgets, the live watch (or the recorded log shown instead), the notifier and the event loop.
#include <X11/Xlib.h>
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "app/event_loop.h"
#include "app/main_window.h"
#include "app/notifier.h"
#include "app/pressure_environment.h"
#include "app/pressure_log.h"
#include "app/ranking_window.h"
#include "app/replay_environment.h"
#include "app/startup.h"
#include "app/version.h"
#include "frame/background_worker.h"
#include "frame/frame_state.h"
#include "frame/options.h"
#include "pressure/sources/sample_source.h"
#include "toolkit/x_errors.h"

namespace {

const char* const program_name = "stallviz";

// A closed standard descriptor would be handed to the next open: the X connection on 1 would
// take the console lines as requests, a log on 1 the console lines as rows.
void open_missing_standard_descriptors() {
  for (int fd = 0; fd <= 2; ++fd) {
    if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    int opened = open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
    if (opened >= 0 && opened != fd) {
      dup2(opened, fd);
      close(opened);
    }
  }
}

// Past a file size limit a write fails with EFBIG, which the log and the screenshot handle
// like a full disk, instead of the signal ending the run with a row cut and no shutdown row.
void ignore_file_size_signal() { signal(SIGXFSZ, SIG_IGN); }

void finish_error_output() { finish_console(error_output); }

// Standard error as a pipe or socket nobody reads must not hold the window, the worker's end or
// the exit; what is left at the end goes out as far as it goes without waiting.
std::FILE* open_error_output() {
  std::FILE* stream = open_console(error_output);
  std::atexit(finish_error_output);
  return stream;
}

int parse_command_line(int argc, char** argv) {
  return parse_common_options(argc, argv, program_name, stallviz_version,
                              "app options: none (GUI app; common options above)", {},
                              pressure_csv_columns(), common_options);
}

}  // namespace

int main(int argc, char** argv) {
  open_missing_standard_descriptors();
  ignore_file_size_signal();
  XInitThreads();  // the background worker shares the display from its own thread
  int parsed = parse_command_line(argc, argv);
  if (parsed == parse_answered) return 0;
  if (parsed == parse_failed) return 2;
  std::FILE* errors = open_error_output();
  std::string error;
  LogFeed replay;
  SampleSource replay_samples;
  // A server beside a log is refused before the log is looked for.
  if (!configure_pressure_from_environment(error, !replay_setting_given()) ||
      !open_replay_from_environment(replay, error)) {
    std::fprintf(errors, "error: %s\n", error.c_str());
    return 2;
  }
  if (replay_requested(replay)) show_replay_instead(replay, replay_samples);

  display = XOpenDisplay(nullptr);
  if (!display) {
    std::fputs("stallviz: cannot open display\n", errors);
    return 1;
  }
  install_x_error_handlers(errors);
  int screen = DefaultScreen(display);
  create_main_window(screen);
  start_background_worker(display, main_window, pressure_csv_sampler(program_name));
  finish_main_window(screen);
  main_pressure.out = open_console(console_output);
  main_pressure.err = errors;
  start_samples(main_pressure);
  offer_window_icon(main_window);
  // The ranking watches this machine's cgroups, and a row chosen in it the live watch.
  if (!replay_requested(replay)) open_ranking_window();
  start_notifier(main_pressure);
  int status = run_event_loop();
  finish_console(console_output);
  return status;
}
