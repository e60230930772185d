// SPDX-License-Identifier: MIT
// The console's lines on their way to a reader that may stop reading: a bounded queue of whole
// lines. A line that does not fit is left out and counted, never cut; a line written only in
// part keeps its rest at the front, to go out before anything else.
#pragma once

#include <cstddef>
#include <string>

struct ConsoleBuffer {
  std::size_t capacity = 65536;
  std::string queued;       // to be written: the rest of a line begun, then whole lines
  std::string incomplete;   // the start of a line whose end has not been written yet
  std::size_t dropped = 0;  // lines left out since the count was last reported
  bool skipping = false;    // the rest of a line too long to keep is skipped up to its end
};

// Takes text as it is written: every line it completes is queued when it fits, else dropped.
void take_console_text(ConsoleBuffer& buffer, const char* text, std::size_t length);

// The length of the next write: the whole lines at the front of the queue that fit in `limit`
// bytes together, or the first line alone when it is longer.
std::size_t next_console_piece(const ConsoleBuffer& buffer, std::size_t limit);

// The first `count` queued bytes went out.
void console_written(ConsoleBuffer& buffer, std::size_t count);

// Whatever is still queued or incomplete is given up: the lines in it are counted as dropped.
void drop_console_text(ConsoleBuffer& buffer);
