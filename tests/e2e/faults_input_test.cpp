// SPDX-License-Identifier: MIT
// Input beyond what a person types: thousands of characters in the Top: entry, which each
// keystroke measures and draws.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include "tests/e2e/faults_support.h"
#include "tests/support/app_session.h"

namespace {

#ifdef __SANITIZE_ADDRESS__
constexpr bool resident_size_counts = false;  // its allocator grows by megabytes of its own here
#else
constexpr bool resident_size_counts = true;
#endif

long resident_kilobytes(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(status, line);)
    if (line.compare(0, 6, "VmRSS:") == 0) return std::atol(line.c_str() + 6);
  return -1;
}

}  // namespace

// A keystroke costs what its text's length costs, not its square, and the text-width cache
// stays small: the window has taken all 8,000 digits when the selftest after them answers,
// without growing by the tens of megabytes a width per prefix would hold.
TEST(TypingStorm, EightThousandDigitsKeepTheWindowAnsweringAndSmall) {
  AppSession app({});
  ASSERT_TRUE(app.wait_for_window()) << app.process().err();
  const long before = resident_kilobytes(app.process().pid());
  app.click(100, 562);  // the Top: entry
  ASSERT_TRUE(xdotool({"type", "--delay", "0", std::string(8000, '7')}));
  Point selftest = centre_of_selftest();
  app.click(selftest.x, selftest.y);
  EXPECT_TRUE(app.process().wait_for_out("SELFTEST OK\n", 60)) << "the keys were not taken";
  const long after = resident_kilobytes(app.process().pid());
  if (resident_size_counts) {
    EXPECT_LT(after - before, 16 * 1024) << before << " kB before, " << after << " kB after";
  }
  app.close_window();
  ProcessResult result = app.finish(10);
  ASSERT_FALSE(result.timed_out) << "the close request was not answered";
  EXPECT_EQ(result.exit_code, 0) << result.err;
}
