// SPDX-License-Identifier: MIT
// The console stream: standard output as it is, or a non-blocking writer behind a bounded buffer
// for pipes and sockets.
#include "frame/console_output.h"

#include <fcntl.h>
#include <limits.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

namespace {

// A pipe gets a descriptor of its own, non-blocking without changing the one it shares with
// other processes; a socket is sent to without waiting on each call.
int nonblocking_descriptor(const struct stat& info, bool& socket) {
  socket = S_ISSOCK(info.st_mode);
  if (socket) return STDOUT_FILENO;
  if (!S_ISFIFO(info.st_mode)) return -1;
  return open("/proc/self/fd/1", O_WRONLY | O_NONBLOCK | O_CLOEXEC);
}

// One write of whole lines: at most PIPE_BUF bytes, which a pipe takes whole or not at all.
ssize_t write_piece(const ConsoleOutput& console, std::size_t length) {
  const char* bytes = console.buffer.queued.data();
  if (console.socket) return send(console.fd, bytes, length, MSG_DONTWAIT);
  return write(console.fd, bytes, length);
}

void report_dropped(ConsoleBuffer& buffer) {
  if (buffer.dropped == 0) return;
  const std::string line = "error: standard output is not read: " + std::to_string(buffer.dropped) +
                           (buffer.dropped == 1 ? " line" : " lines") + " dropped\n";
  std::fputs(line.c_str(), stderr);
  buffer.dropped = 0;
}

ssize_t write_to_console(void* cookie, const char* text, std::size_t length) {
  ConsoleOutput& console = *static_cast<ConsoleOutput*>(cookie);
  if (!console.broken) {
    take_console_text(console.buffer, text, length);
    drain_console(console);
  }
  return static_cast<ssize_t>(length);
}

}  // namespace

std::FILE* open_console(ConsoleOutput& console) {
  struct stat info;
  if (fstat(STDOUT_FILENO, &info) != 0) return stdout;
  console.fd = nonblocking_descriptor(info, console.socket);
  if (console.fd < 0) return stdout;
  cookie_io_functions_t functions{};
  functions.write = write_to_console;
  console.stream = fopencookie(&console, "w", functions);
  if (!console.stream) {
    if (!console.socket) close(console.fd);
    console.fd = -1;
    return stdout;
  }
  // Unbuffered: every report reaches the buffer, and so the descriptor, as it is written.
  setvbuf(console.stream, nullptr, _IONBF, 0);
  return console.stream;
}

int console_descriptor_to_drain(const ConsoleOutput& console) {
  return console.buffer.queued.empty() ? -1 : console.fd;
}

void drain_console(ConsoleOutput& console) {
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
  report_dropped(buffer);
}

void finish_console(ConsoleOutput& console) {
  if (console.fd < 0 || console.broken) return;
  ConsoleBuffer& buffer = console.buffer;
  buffer.queued += buffer.incomplete;
  buffer.incomplete.clear();
  drain_console(console);
  drop_console_text(buffer);
  report_dropped(buffer);
}
