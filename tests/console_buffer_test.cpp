// SPDX-License-Identifier: MIT
// The console's bounded queue: whole lines in, whole lines or a started line's rest out, and
// what does not fit counted instead of cut.
#include "frame/console_buffer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Feeds text to a ConsoleBuffer of a chosen capacity and checks what is queued, what waits for its
// line end and what is counted as dropped. Text enters through take_console_text,
// next_console_piece tells how many bytes to write next, and console_written removes those that
// went out. drop_console_text abandons the rest.
ConsoleBuffer buffer_of(std::size_t capacity, const std::vector<std::string>& writes) {
  ConsoleBuffer buffer;
  buffer.capacity = capacity;
  for (const std::string& text : writes) take_console_text(buffer, text.data(), text.size());
  return buffer;
}

TEST(ConsoleBuffer, WholeLinesAreQueuedOrDroppedAndCounted) {
  struct Case {
    const char* name;
    std::vector<std::string> writes;
    std::string queued;
    std::string incomplete;
    std::size_t dropped;
  } cases[] = {
      {"lines in one write", {"a\nb\n"}, "a\nb\n", "", 0},
      {"a line across writes", {"ab", "c\nd"}, "abc\n", "d", 0},
      {"the line that does not fit", {"1234\n", "5678\n", "12\n"}, "1234\n12\n", "", 1},
      {"filled to the byte", {"1234567\n"}, "1234567\n", "", 0},
      {"a line longer than the buffer", {"123456789", "\nok\n"}, "ok\n", "", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // With room for 8 bytes, "1234\n" takes 5, "5678\n" would make 10 and is dropped, and "12\n"
    // still fits exactly.
    ConsoleBuffer buffer = buffer_of(8, c.writes);
    EXPECT_EQ(buffer.queued, c.queued);
    EXPECT_EQ(buffer.incomplete, c.incomplete);
    EXPECT_EQ(buffer.dropped, c.dropped);
  }
}

TEST(ConsoleBuffer, PiecesEndAtLineEndsUnlessTheFirstLineIsLonger) {
  ConsoleBuffer buffer = buffer_of(100, {"aa\nbbb\ncccc\n"});
  // The lines are 3, 4 and 5 bytes long. A limit of 7 takes two of them, 6 only the first.
  EXPECT_EQ(next_console_piece(buffer, 100), 12u);
  EXPECT_EQ(next_console_piece(buffer, 7), 7u);
  EXPECT_EQ(next_console_piece(buffer, 6), 3u);
  EXPECT_EQ(next_console_piece(buffer, 2), 3u) << "the first line alone";
  console_written(buffer, 1);  // part of the first line went out: its rest comes first
  EXPECT_EQ(buffer.queued, "a\nbbb\ncccc\n");
  EXPECT_EQ(next_console_piece(buffer, 2), 2u);
  EXPECT_EQ(next_console_piece(ConsoleBuffer{}, 10), 0u);
}

TEST(ConsoleBuffer, GivingUpCountsEveryLineLeft) {
  ConsoleBuffer buffer = buffer_of(100, {"a\nb\nstart of c"});
  drop_console_text(buffer);
  // Two whole lines and the unfinished one.
  EXPECT_EQ(buffer.dropped, 3u);
  EXPECT_TRUE(buffer.queued.empty());
  EXPECT_TRUE(buffer.incomplete.empty());
}

}  // namespace
