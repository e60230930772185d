// SPDX-License-Identifier: MIT
// The console: where the pressure reports (standard output) and the diagnostics (standard
// error) write. A terminal or a file is the standard stream as it is; a pipe or a socket, whose
// reader may stop reading, is written without blocking through a bounded buffer of whole lines,
// which the main loop drains while the window goes on.
#pragma once

#include <cstdio>
#include <mutex>

#include "frame/console_buffer.h"

struct ConsoleOutput {
  explicit ConsoleOutput(int fd_number) : standard_fd(fd_number) {}

  int standard_fd;  // 1 for standard output, 2 for standard error
  // Held around every use of the buffer and the descriptor: standard error is written from the
  // worker's thread too. Recursive, since a write drains the buffer it has just filled.
  mutable std::recursive_mutex queue_lock;
  ConsoleBuffer buffer;
  int fd = -1;  // the non-blocking descriptor; -1 while the standard stream is used as it is
  bool socket = false;
  bool broken = false;  // the reader left: later text is discarded, as stdio would have failed
  std::FILE* stream = nullptr;
};

// The stream to write to: the standard stream itself, or for a pipe or socket a stream into the
// console's buffer. Standard output's console is the main thread's alone; standard error's is
// written from the worker's thread too.
std::FILE* open_console(ConsoleOutput& console);

// What open_console gave: the buffer's stream, or the standard stream while there is none.
std::FILE* console_stream(const ConsoleOutput& console);

// The descriptor to watch for room to write, -1 when nothing waits to be written.
int console_descriptor_to_drain(const ConsoleOutput& console);

// Writes what the descriptor takes without waiting; once the queue is empty after lines were
// dropped, one line on standard error says how many.
void drain_console(ConsoleOutput& console);

// At the end: what can still go out without waiting; the rest counts as dropped and is
// reported.
void finish_console(ConsoleOutput& console);
