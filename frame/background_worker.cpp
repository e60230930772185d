// SPDX-License-Identifier: MIT
// The background worker: CSV samples every interval, the screenshot after the settle time,
// and the orderly end on SIGINT, SIGTERM or SIGHUP. It ends the process itself, without exit
// handlers.
#include "frame/background_worker.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <future>
#include <new>
#include <string>
#include <system_error>
#include <thread>

#include "frame/frame_state.h"
#include "frame/window_capture.h"
#include "frame/worker_schedule.h"

std::atomic<int> worker_stop_requested{0};
int stop_pipe[2] = {-1, -1};

namespace {
// Held by the worker for its whole use of the display; set once the main thread closes it.
std::mutex display_use;
bool display_released = false;
}  // namespace

static_assert(std::atomic<int>::is_always_lock_free, "the signal handlers need a lock-free flag");

namespace {

// What the worker needs, copied at start: the options' strings are destroyed at normal exit
// while the detached worker may still wake.
struct WorkerSetup {
  Display* display = nullptr;
  Window window = 0;
  std::string screenshot_path;
  int verbosity = 0;
  WorkerPlan plan;
  CsvSampler sampler;
};

void request_worker_stop(int) {
  int saved_errno = errno;
  worker_stop_requested.store(1);
  int fd = stop_pipe[1];
  if (fd >= 0) {
    const unsigned char one = 1;
    ssize_t written = write(fd, &one, 1);
    (void)written;  // a full pipe already wakes the worker
  }
  errno = saved_errno;
}

void create_stop_pipe() {
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) return;
  // Non-blocking so a handler never blocks on the undrained pipe.
  fcntl(fds[1], F_SETFL, fcntl(fds[1], F_GETFL) | O_NONBLOCK);
  stop_pipe[0] = fds[0];
  stop_pipe[1] = fds[1];
}

void install_stop_handlers() {
  struct sigaction action {};
  action.sa_handler = request_worker_stop;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;  // the worker's poll is interrupted regardless
  sigaction(SIGTERM, &action, nullptr);
  sigaction(SIGINT, &action, nullptr);
  // A closed terminal must not cost the log its shutdown row.
  sigaction(SIGHUP, &action, nullptr);
  // A log or screenshot whose reader left (a FIFO, a closed pipe) fails its writes instead.
  signal(SIGPIPE, SIG_IGN);
}

void restore_default_handlers() {
  signal(SIGTERM, SIG_DFL);
  signal(SIGINT, SIG_DFL);
  signal(SIGHUP, SIG_DFL);
}

void print_error(const std::string& text) {
  std::fputs(text.c_str(), console_stream(error_output));
}

// What the logger has to say goes to standard error after the lock is released.
void print_notices(const std::string& notices) {
  if (!notices.empty()) print_error(notices);
}

// The worker ends the process without exit handlers: what standard error holds goes out now,
// as far as it goes without waiting.
[[noreturn]] void end_process(int status) {
  finish_console(error_output);
  _exit(status);
}

void close_logger() { print_notices(csv_logger.close()); }

void open_logger_or_exit(const std::string& path, const CsvSampler& sampler) {
  std::string message;
  bool opened;
  {
    std::lock_guard<std::mutex> lock(logger_mutex);
    opened = csv_logger.open(path, sampler.app_name, sampler.columns, message);
  }
  if (!opened) {
    print_error("error: " + message + "\n");
    std::exit(2);
  }
  std::atexit(close_logger);
}

// ---- worker thread ----

timespec monotonic_now() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return now;
}

double seconds_since(const timespec& start) {
  timespec now = monotonic_now();
  std::int64_t nanoseconds = (static_cast<std::int64_t>(now.tv_sec) - start.tv_sec) * 1000000000LL +
                             (now.tv_nsec - start.tv_nsec);
  return elapsed_seconds(nanoseconds);
}

// After a normal exit has closed the logger, a late sample reads the files and writes nothing.
void write_sample_row(const CsvSampler& sampler) {
  std::string notices;
  {
    std::lock_guard<std::mutex> lock(logger_mutex);
    std::vector<std::string> values = sampler.sample();
    if (csv_logger.is_open()) csv_logger.write_row(values, "sample");
    notices = csv_logger.take_notices();
  }
  print_notices(notices);
}

// Sleeps `wait` seconds, or less when a stop byte arrives or poll fails other than by EINTR.
void wait_interruptibly(double wait) {
  timespec now = monotonic_now();
  Deadline deadline = deadline_after(now.tv_sec, now.tv_nsec, wait);
  for (;;) {
    int timeout = INT_MAX;
    if (!deadline.forever) {
      now = monotonic_now();
      double remaining = seconds_until(deadline, now.tv_sec, now.tv_nsec);
      if (remaining <= 0) return;
      timeout = poll_timeout_ms(remaining);
    }
    pollfd watched{stop_pipe[0], POLLIN, 0};
    int result = poll(&watched, 1, timeout);
    // Without a pipe only the flag tells of a signal; with it a later poll would end anyway.
    if (result < 0 && errno == EINTR && !worker_stop_requested.load()) continue;
    if (result == 0 && deadline.forever) continue;
    return;
  }
}

[[noreturn]] void stop_step() {
  close_logger();
  end_process(0);
}

// Ends the process, unless the main thread has already closed the display on its way out.
// Once the capture has begun the display stays taken until the process ends: a close request
// that comes meanwhile waits for the screenshot's report instead of ending the process under it.
void screenshot_step(const WorkerSetup& setup) {
  std::lock_guard<std::mutex> lock(display_use);
  if (display_released) return;
  XLockDisplay(setup.display);
  std::string message;
  const bool ok =
      capture_window_png(setup.display, setup.window, 0, 0, setup.screenshot_path, message);
  XUnlockDisplay(setup.display);
  if (!ok) {
    print_error("error: " + message + "\n");
    close_logger();
    end_process(1);
  }
  if (setup.verbosity >= 0) print_error("screenshot written to " + setup.screenshot_path + "\n");
  close_logger();
  end_process(0);
}

// Waits for `go` first: the log is opened only once the thread is known to run.
void run_worker(const WorkerSetup setup, std::future<void> go) {
  go.wait();
  const timespec start = monotonic_now();
  double next_due = 0;
  if (setup.plan.logging) {
    write_sample_row(setup.sampler);
    next_due = setup.plan.interval;
  }
  if (worker_stop_requested.load()) stop_step();
  for (;;) {
    WorkerPass pass = plan_pass(setup.plan, next_due, seconds_since(start));
    if (pass.screenshot) {
      screenshot_step(setup);
      return;  // the process is ending normally without us
    }
    if (pass.sample) write_sample_row(setup.sampler);
    next_due = pass.next_due;
    if (pass.wait > 0) wait_interruptibly(pass.wait);
    if (worker_stop_requested.load()) stop_step();
  }
}

// Without a worker nobody would write the log or take the screenshot: the run ends before the
// window shows and before the log is touched.
[[noreturn]] void refuse_to_run_without_worker(const std::string& reason) {
  restore_default_handlers();
  print_error("error: cannot start the background worker: " + reason + "\n");
  std::exit(2);
}

void start_worker_thread(WorkerSetup setup, std::future<void> go) {
  try {
    std::thread(run_worker, std::move(setup), std::move(go)).detach();
  } catch (const std::system_error& failure) {
    refuse_to_run_without_worker(failure.code().message());
  } catch (const std::bad_alloc&) {
    refuse_to_run_without_worker(std::strerror(ENOMEM));
  }
}

}  // namespace

void release_worker_display() {
  std::lock_guard<std::mutex> lock(display_use);
  display_released = true;
}

void start_background_worker(Display* display, Window window, const CsvSampler& sampler) {
  if (common_options.screenshot_path.empty() && common_options.logging_path.empty()) return;
  WorkerSetup setup;
  setup.display = display;
  setup.window = window;
  setup.screenshot_path = common_options.screenshot_path;
  setup.verbosity = common_options.verbosity;
  setup.plan.screenshot = !common_options.screenshot_path.empty();
  setup.plan.logging = !common_options.logging_path.empty();
  setup.plan.interval = sampling_interval(common_options.interval_seconds);
  setup.sampler = sampler;

  create_stop_pipe();
  // Handlers first: a signal that comes once the log file exists must still get its shutdown
  // row, which only the worker writes.
  install_stop_handlers();
  std::promise<void> go;
  start_worker_thread(std::move(setup), go.get_future());
  if (!common_options.logging_path.empty())
    open_logger_or_exit(common_options.logging_path, sampler);
  go.set_value();
}
