// Malformed and unstable pressure files: the program keeps running, says what the data
// allows, and the window keeps answering (the selftest button still completes).
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <string>
#include <thread>

#include "tests/e2e/faults_support.h"
#include "tests/support/app_session.h"
#include "tests/support/psi_namespace.h"

namespace {

const char* const not_available =
    "stallviz: /proc/pressure is not available on this system (kernel < 4.20 or PSI disabled); "
    "no pressure data to graph\n";
const char* const watching = "(avg10 some-stall %)\n";
const std::string good_some = "some avg10=1.25 avg60=0.80 avg300=0.40 total=123456\n";

std::string binary_bytes() {
  std::string bytes;
  unsigned state = 12345;
  for (int i = 0; i < 4096; ++i) {
    state = state * 1103515245u + 12345u;
    bytes += static_cast<char>(state >> 16);
  }
  return bytes;
}

class BadPressure : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string why;
    if (!psi_namespace_available(&why)) GTEST_SKIP() << why;
  }
  PsiFixture fixture;
};

void expect_selftest_answers(AppSession& app) {
  Point p = centre_of_selftest();
  app.click(p.x, p.y);
  EXPECT_TRUE(app.process().wait_for_out("SELFTEST OK\n", 5)) << app.process().out();
}

}  // namespace

TEST_F(BadPressure, MalformedFilesNeverStopTheWindow) {
  struct Case {
    const char* name;
    std::string content;  // written to all three files
    const char* expected;
  } cases[] = {
      {"empty", "", not_available},
      {"binary", binary_bytes(), not_available},
      {"some line without averages", "some total=12\nfull total=3\n", not_available},
      {"10 kB line before the some line", std::string(10240, 'x') + "\n" + good_some, watching},
      {"10 kB some line", "some avg10=2.00 avg60=1.00 avg300=0.50 total=7" +
                              std::string(10240, '9') + "\n", watching},
      {"total beyond 64 bits",
       "some avg10=1.00 avg60=1.00 avg300=1.00 total=123456789012345678901234567890\n", watching},
      {"averages out of range", "some avg10=nan avg60=inf avg300=-1e308 total=1\n"
                                "full avg10=1e308 avg60=-inf avg300=nan total=1\n", watching},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (const char* resource : {"cpu", "memory", "io"}) fixture.write(resource, c.content);
    AppSession app({}, fixture.path());
    ASSERT_TRUE(app.wait_for_window()) << app.process().err();
    EXPECT_TRUE(app.process().wait_for_out(c.expected, 5)) << app.process().out();
    expect_selftest_answers(app);
    app.close_window();
    ProcessResult result = app.finish(10);
    EXPECT_EQ(result.exit_code, 0) << result.err;
  }
}

// Files that go and come back: the watch stops with its message, Refresh resumes it, and while
// they flicker around every tick the logged rows stay whole.
TEST_F(BadPressure, FilesVanishingAndReturningKeepRowsWholeAndTheWindowAlive) {
  fixture.write_typical();
  std::string log_dir = make_temp_dir("faults-psi-log");
  std::string log = log_dir + "/log.csv";
  {
    AppSession app({"--logging", log, "--interval", "0.1"}, fixture.path());
    ASSERT_TRUE(app.wait_for_window()) << app.process().err();
    ASSERT_TRUE(app.process().wait_for_out(watching, 5));
    for (const char* r : {"cpu", "memory", "io"}) fixture.remove(r);
    EXPECT_TRUE(app.process().wait_for_out("stallviz: lost /proc/pressure; stopping\n", 8));
    fixture.write_typical();
    std::atomic<bool> done{false};
    std::thread flicker([&] {
      for (int i = 1; !done; ++i) {
        sleep_seconds(0.7);
        if (i % 2) {
          for (const char* r : {"cpu", "memory", "io"}) fixture.remove(r);
        } else {
          fixture.write_typical();
        }
      }
    });
    Point refresh = centre_of_refresh();
    app.click(refresh.x, refresh.y);
    sleep_seconds(4.5);  // two ticks among the flickering files
    expect_selftest_answers(app);
    done = true;
    flicker.join();
    app.close_window();
    ProcessResult result = app.finish(10);
    EXPECT_EQ(result.exit_code, 0) << result.err;
  }
  std::vector<std::string> lines = read_lines(log);
  ASSERT_GE(lines.size(), 3u);
  for (std::size_t i = 1; i < lines.size(); ++i) {
    EXPECT_EQ(std::count(lines[i].begin(), lines[i].end(), ','), 5) << lines[i];
    EXPECT_EQ(lines[i].size() >= 20 ? lines[i][19] : ' ', 'Z') << lines[i];
  }
  EXPECT_EQ(count_events(lines, "shutdown"), 1);
  EXPECT_EQ(event_of(lines.back()), "shutdown");
  std::remove(log.c_str());
  rmdir(log_dir.c_str());
}
