// SPDX-License-Identifier: MIT
// The bounded queue of whole console lines.
#include "frame/console_buffer.h"

#include <algorithm>
#include <cstring>

namespace {

// Takes the line whole, its '\n' included, or not at all; after a refusal a shorter line may still
// fit.
void queue_line(ConsoleBuffer& buffer, const char* line, std::size_t length) {
  if (buffer.queued.size() + length <= buffer.capacity) {
    buffer.queued.append(line, length);
  } else {
    ++buffer.dropped;
  }
}

// An unterminated tail counts as a line too: "a\nb" gives 2, "a\n" gives 1.
std::size_t line_count(const std::string& text) {
  return static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n')) +
         (!text.empty() && text.back() != '\n');
}

}  // namespace

void take_console_text(ConsoleBuffer& buffer, const char* text, std::size_t length) {
  // This line was counted in dropped when it was given up, so its remaining bytes go uncounted.
  if (buffer.skipping) {
    const char* end = static_cast<const char*>(std::memchr(text, '\n', length));
    if (!end) return;
    buffer.skipping = false;
    length -= static_cast<std::size_t>(end + 1 - text);
    text = end + 1;
  }
  buffer.incomplete.append(text, length);
  std::size_t start = 0;
  for (std::size_t end; (end = buffer.incomplete.find('\n', start)) != std::string::npos;
       start = end + 1)
    queue_line(buffer, buffer.incomplete.data() + start, end + 1 - start);
  // Leaves just the unterminated tail, which the next call extends.
  buffer.incomplete.erase(0, start);
  // A line that could never fit is given up as soon as it is known, to keep the bound.
  if (buffer.incomplete.size() > buffer.capacity) {
    buffer.incomplete.clear();
    buffer.skipping = true;
    ++buffer.dropped;
  }
}

std::size_t next_console_piece(const ConsoleBuffer& buffer, std::size_t limit) {
  const std::string& queued = buffer.queued;
  std::size_t piece = 0;
  for (;;) {
    std::size_t end = queued.find('\n', piece);
    std::size_t line_end = end == std::string::npos ? queued.size() : end + 1;
    // With "ab\ncdef\n" queued, a limit of 5 gives 3; a limit of 2 also gives 3, since the first
    // line passes at any length.
    if (piece > 0 && line_end > limit) return piece;
    piece = line_end;
    if (piece >= queued.size() || piece >= limit) return piece;
  }
}

void console_written(ConsoleBuffer& buffer, std::size_t count) { buffer.queued.erase(0, count); }

void drop_console_text(ConsoleBuffer& buffer) {
  // skipping is left alone: the rest of an overlong line, already counted, must still be passed
  // over.
  buffer.dropped += line_count(buffer.queued) + line_count(buffer.incomplete);
  buffer.queued.clear();
  buffer.incomplete.clear();
}
