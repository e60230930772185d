// SPDX-License-Identifier: MIT
// The console: where the pressure reports write. A terminal or a file is standard output as it
// is; a pipe or a socket, whose reader may stop reading, is written without blocking through a
// bounded buffer of whole lines, which the main loop drains while the window goes on.
#pragma once

#include <cstdio>

#include "frame/console_buffer.h"

struct ConsoleOutput {
  ConsoleBuffer buffer;
  int fd = -1;  // the non-blocking descriptor; -1 while standard output is used as it is
  bool socket = false;
  bool broken = false;  // the reader left: later text is discarded, as stdio would have failed
  std::FILE* stream = nullptr;
};

// The stream the reports are to write to: standard output itself, or for a pipe or socket a
// stream into the console's buffer. Main thread only, like every other use of the console.
std::FILE* open_console(ConsoleOutput& console);

// The descriptor to watch for room to write, -1 when nothing waits to be written.
int console_descriptor_to_drain(const ConsoleOutput& console);

// Writes what the descriptor takes without waiting; once the queue is empty after lines were
// dropped, one line on standard error says how many.
void drain_console(ConsoleOutput& console);

// At the end: what can still go out without waiting; the rest counts as dropped and is
// reported.
void finish_console(ConsoleOutput& console);
