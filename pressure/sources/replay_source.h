// SPDX-License-Identifier: MIT
// A recorded log as the source of samples: opened by name and checked to be a log stallviz
// wrote, read in bounded pieces as it grows without ever waiting, and read again from its
// start when another file takes its name (a rotation) or it is cut back (a truncation).
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "pressure/series.h"
#include "pressure/sources/line_splitter.h"
#include "pressure/sources/log_format.h"

// The most one tick of the window reads of a growing log.
constexpr std::size_t replay_tick_bytes = std::size_t{1} << 20;

struct ReplaySource {
  std::string path;
  SeriesChoice columns;
  int fd = -1;
  dev_t device = 0;  // of the open file, to tell when its name names another one
  ino_t inode = 0;
  off_t offset = 0;  // how far the open file has been read
  LineSplitter lines;
  bool at_file_start = false;  // the next line is the first of a file read from its start
  bool stopped = false;        // no longer followed; the reason has been told
  std::vector<char> buffer;

  ReplaySource() = default;
  ReplaySource(const ReplaySource&) = delete;
  ReplaySource& operator=(const ReplaySource&) = delete;
  ~ReplaySource();
};

// What one read brought.
struct ReplayNews {
  std::size_t bytes = 0;
  long samples = 0;
  long skipped = 0;       // lines that are not rows its writer could have written
  bool reopened = false;  // replaced or truncated, and read again from its start
  std::string notice;     // a line for standard error when the log is no longer followed
};

// Each row, in the file's order. A file read again from its start first gives a run end.
using LogRowSink = std::function<void(const LogRow&)>;

// Opens the log at `path` and reads its header. False with the error text ("FILE: " and why)
// when it cannot be opened or read, is not a regular file, or does not start as a stallviz log.
bool open_replay_source(ReplaySource& source, const std::string& path, std::string& error);

// Reads at most `budget` bytes of what is there beyond the last read, in pieces, and hands
// every whole row to `sink`; a line still being written waits for the next read. At the end of
// the open file, a file that is shorter than what was read, or a name that now names another
// file, is read from its start (a header like the first one is passed over; one of other
// series stops the following with a notice). Regular files only, so no read ever waits.
ReplayNews read_replay(ReplaySource& source, std::size_t budget, const LogRowSink& sink);

void close_replay_source(ReplaySource& source);
