// SPDX-License-Identifier: MIT
// The console streams: a standard stream as it is, or a non-blocking writer behind a bounded
// buffer for pipes and sockets.
#include "frame/console_output.h"

#include <fcntl.h>
#include <limits.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "frame/frame_state.h"

namespace {

constexpr int standard_error_fd = 2;

using QueueLock = std::lock_guard<std::recursive_mutex>;

// A pipe gets a descriptor of its own, non-blocking without changing the one it shares with
// other processes; a socket is sent to without waiting on each call.
int nonblocking_descriptor(int standard_fd, const struct stat& info, bool& socket) {
  socket = S_ISSOCK(info.st_mode);
  if (socket) return standard_fd;
  if (!S_ISFIFO(info.st_mode)) return -1;
  const std::string path = "/proc/self/fd/" + std::to_string(standard_fd);
  return open(path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
}

// One write of whole lines: at most PIPE_BUF bytes, which a pipe takes whole or not at all.
ssize_t write_piece(const ConsoleOutput& console, std::size_t length) {
  const char* bytes = console.buffer.queued.data();
  if (console.socket) return send(console.fd, bytes, length, MSG_DONTWAIT);
  return write(console.fd, bytes, length);
}

// Writes until the queue is empty or the descriptor would block.
void write_queued(ConsoleOutput& console) {
  ConsoleBuffer& buffer = console.buffer;
  while (!buffer.queued.empty()) {
    const ssize_t written = write_piece(console, next_console_piece(buffer, PIPE_BUF));
    if (written > 0) {
      console_written(buffer, static_cast<std::size_t>(written));
    } else if (written < 0 && errno == EINTR) {
      continue;
    } else if (written < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      return;
    } else {
      console.broken = true;
      buffer = ConsoleBuffer{};
      return;
    }
  }
}

const char* stream_name(const ConsoleOutput& console) {
  return console.standard_fd == standard_error_fd ? "standard error" : "standard output";
}

// Standard output's count goes to standard error; standard error's own goes into its queue,
// which is empty when this is called, so the line always fits.
void report_dropped(ConsoleOutput& console) {
  ConsoleBuffer& buffer = console.buffer;
  if (buffer.dropped == 0) return;
  const std::string line = "error: " + std::string(stream_name(console)) +
                           " is not read: " + std::to_string(buffer.dropped) +
                           (buffer.dropped == 1 ? " line" : " lines") + " dropped\n";
  buffer.dropped = 0;
  if (console.standard_fd != standard_error_fd) {
    std::fputs(line.c_str(), console_stream(error_output));
    return;
  }
  take_console_text(buffer, line.data(), line.size());
  write_queued(console);
}

ssize_t write_to_console(void* cookie, const char* text, std::size_t length) {
  ConsoleOutput& console = *static_cast<ConsoleOutput*>(cookie);
  QueueLock lock(console.queue_lock);
  if (!console.broken) {
    take_console_text(console.buffer, text, length);
    drain_console(console);
  }
  return static_cast<ssize_t>(length);
}

}  // namespace

std::FILE* open_console(ConsoleOutput& console) {
  struct stat info;
  if (fstat(console.standard_fd, &info) != 0) return console_stream(console);
  console.fd = nonblocking_descriptor(console.standard_fd, info, console.socket);
  if (console.fd < 0) return console_stream(console);
  cookie_io_functions_t functions{};
  functions.write = write_to_console;
  console.stream = fopencookie(&console, "w", functions);
  if (!console.stream) {
    if (!console.socket) close(console.fd);
    console.fd = -1;
    return console_stream(console);
  }
  // Unbuffered: every report reaches the buffer, and so the descriptor, as it is written.
  setvbuf(console.stream, nullptr, _IONBF, 0);
  return console.stream;
}

std::FILE* console_stream(const ConsoleOutput& console) {
  if (console.stream) return console.stream;
  return console.standard_fd == standard_error_fd ? stderr : stdout;
}

int console_descriptor_to_drain(const ConsoleOutput& console) {
  QueueLock lock(console.queue_lock);
  return console.buffer.queued.empty() ? -1 : console.fd;
}

void drain_console(ConsoleOutput& console) {
  QueueLock lock(console.queue_lock);
  write_queued(console);
  if (console.buffer.queued.empty()) report_dropped(console);
}

void finish_console(ConsoleOutput& console) {
  QueueLock lock(console.queue_lock);
  if (console.fd < 0 || console.broken) return;
  ConsoleBuffer& buffer = console.buffer;
  buffer.queued += buffer.incomplete;
  buffer.incomplete.clear();
  write_queued(console);
  drop_console_text(buffer);
  report_dropped(console);
}
