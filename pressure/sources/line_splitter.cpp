// SPDX-License-Identifier: MIT
// Bounded line assembly over pieces of input.
#include "pressure/sources/line_splitter.h"

#include <cstring>

namespace {

// Keeps the start of an unfinished line, or notes that it is too long to keep.
void hold(LineSplitter& splitter, std::string_view start) {
  if (splitter.overlong) return;
  if (splitter.pending.size() + start.size() > max_line_bytes) {
    splitter.overlong = true;
    // Swapping with an empty string gives the memory back, which clear() need not do.
    std::string().swap(splitter.pending);
    return;
  }
  splitter.pending.append(start);
}

}  // namespace

std::size_t split_lines(LineSplitter& splitter, std::string_view piece,
                        const std::function<void(std::string_view)>& line) {
  std::size_t overlong_lines = 0;
  while (!piece.empty()) {
    const void* found = std::memchr(piece.data(), '\n', piece.size());
    if (!found) {
      hold(splitter, piece);
      break;
    }
    const std::size_t length =
        static_cast<std::size_t>(static_cast<const char*>(found) - piece.data());
    const std::string_view text = piece.substr(0, length);
    piece.remove_prefix(length + 1);
    // Checked before the append, so `pending` never grows past the bound: with 4000 bytes held, a
    // text of 96 is passed on and one of 97 is only counted.
    if (splitter.overlong || splitter.pending.size() + text.size() > max_line_bytes) {
      ++overlong_lines;
    } else if (splitter.pending.empty()) {
      // A line that lies whole in the piece goes on as a view into it, without a copy. In both
      // branches the view is good only during the call, as `pending` is cleared right after.
      line(text);
    } else {
      splitter.pending.append(text);
      line(splitter.pending);
    }
    splitter.pending.clear();
    splitter.overlong = false;
  }
  return overlong_lines;
}

bool drop_unfinished_line(LineSplitter& splitter) {
  // An overlong line leaves `pending` empty, so the flag has to be asked too.
  const bool had_one = splitter.overlong || !splitter.pending.empty();
  std::string().swap(splitter.pending);
  splitter.overlong = false;
  return had_one;
}
