// SPDX-License-Identifier: MIT
// Lines out of bytes that arrive in pieces: each complete line is handed on whole, the start
// of a line still being written waits for the next piece, and a line longer than the bound is
// not kept at all, only counted once its end comes, so that memory stays bounded whatever the
// input holds.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

// Far beyond any row the log's writer makes (a timestamp, the app and event, eight cells).
constexpr std::size_t max_line_bytes = 4096;

struct LineSplitter {
  std::string pending;    // the start of the line that has not ended yet
  bool overlong = false;  // that line passed max_line_bytes: its bytes are dropped as they come
};

// Calls `line` with every line that ends in `piece` (without its '\n'), in order. Returns how
// many lines longer than max_line_bytes ended in it; those are not passed on.
std::size_t split_lines(LineSplitter& splitter, std::string_view piece,
                        const std::function<void(std::string_view)>& line);

// Gives up the line that has not ended (its file ends without it); true when there was one.
bool drop_unfinished_line(LineSplitter& splitter);
