// SPDX-License-Identifier: MIT
// Malformed and unstable pressure files: the program keeps running, says what the data
// allows, and the window keeps answering (the selftest button still completes).
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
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

// A pressure file that is a FIFO, a device that never ends or a huge file: neither thread waits
// on it or reads it for long. A FIFO or a device reads as missing (an empty cell); of the huge
// file the first part is read; the window answers and the run ends with its shutdown row.
TEST_F(BadPressure, FilesThatWouldBlockOrNeverEndAreNotWaitedOn) {
  struct Case {
    const char* name;
    std::function<void(const std::string&)> make_cpu;
    const char* cpu_cell;
    int stop_signal;  // 0: the close request
  } cases[] = {
      {"FIFO, ended by SIGTERM", [](const std::string& cpu) { mkfifo(cpu.c_str(), 0644); }, "",
       SIGTERM},
      {"FIFO, closed", [](const std::string& cpu) { mkfifo(cpu.c_str(), 0644); }, "", 0},
      {"/dev/zero",
       [](const std::string& cpu) { std::filesystem::create_symlink("/dev/zero", cpu); }, "", 0},
      {"64 GB file",
       [](const std::string& cpu) {
         std::ofstream(cpu) << good_some;
         std::filesystem::resize_file(cpu, std::uintmax_t{64} << 30);
       },
       "1.25", 0},
  };
  std::string log_dir = make_temp_dir("faults-psi-log");
  std::string log = log_dir + "/log.csv";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fixture.write_typical();
    fixture.remove("cpu");
    c.make_cpu(fixture.path() + "/cpu");
    std::remove(log.c_str());
    AppSession app({"--logging", log, "--interval", "0.1"}, fixture.path());
    ASSERT_TRUE(app.wait_for_window()) << app.process().err();
    EXPECT_TRUE(app.process().wait_for_out(watching, 5)) << app.process().out();
    expect_selftest_answers(app);
    if (c.stop_signal) {
      app.process().send_signal(c.stop_signal);
    } else {
      app.close_window();
    }
    ProcessResult result = app.finish(10);
    ASSERT_FALSE(result.timed_out) << "still running";
    EXPECT_EQ(result.exit_code, 0) << "signal " << result.signal << " " << result.err;
    std::vector<std::string> lines = read_lines(log);
    expect_whole_log(lines);
    for (std::size_t i = 1; i + 1 < lines.size(); ++i)
      EXPECT_EQ(without_timestamp(lines[i]),
                std::string("stallviz,sample,") + c.cpu_cell + ",0.50,3.00")
          << lines[i];
  }
  fixture.remove("cpu");
  std::filesystem::remove_all(log_dir);
}

// An avg10 text that is not a plain number would add a column or a spreadsheet formula; its
// cell stays empty instead.
TEST_F(BadPressure, Avg10TextThatIsNotANumberLeavesItsCellEmpty) {
  fixture.write_typical();
  fixture.write("cpu", "some avg10=1,2 avg60=0.80 avg300=0.40 total=123456\n");
  fixture.write("memory", "some avg10==HYPERLINK(0) avg60=0.30 avg300=0.10 total=65432\n");
  std::string log_dir = make_temp_dir("faults-psi-log");
  std::string log = log_dir + "/log.csv";
  {
    AppSession app({"--logging", log, "--interval", "0.1"}, fixture.path());
    ASSERT_TRUE(app.wait_for_window()) << app.process().err();
    sleep_seconds(0.3);
    app.close_window();
    ProcessResult result = app.finish(10);
    EXPECT_EQ(result.exit_code, 0) << result.err;
  }
  std::vector<std::string> lines = read_lines(log);
  expect_whole_log(lines);
  for (std::size_t i = 1; i + 1 < lines.size(); ++i)
    EXPECT_EQ(without_timestamp(lines[i]), "stallviz,sample,,,3.00") << lines[i];
  std::filesystem::remove_all(log_dir);
}

namespace {

// argv run with at most `limit` descriptors, as `ulimit -n` leaves them.
AppSession::Wrapper with_descriptor_limit(int limit) {
  return [limit](const std::vector<std::string>& argv) {
    std::vector<std::string> command = {"prlimit", "--nofile=" + std::to_string(limit)};
    command.insert(command.end(), argv.begin(), argv.end());
    return command;
  };
}

bool has_empty_cell(const std::vector<std::string>& rows) {
  for (std::size_t i = 1; i < rows.size(); ++i)
    if (event_of(rows[i]) == "sample" && rows[i].find(",,") != std::string::npos) return true;
  return false;
}

}  // namespace

// Readable pressure files and too few descriptors to open them: that is said on standard
// error with its reason, never taken for a kernel without pressure files, for the window's
// watch and for the log's empty cells alike; the rows stay whole and the window answers.
TEST_F(BadPressure, TooFewDescriptorsAreSaidAndNotTakenForMissingFiles) {
  if (*descriptor_limits_unusable()) GTEST_SKIP() << descriptor_limits_unusable();
  fixture.write_typical();
  const std::string log_dir = make_temp_dir("faults-psi-log");
  const std::string log = log_dir + "/log.csv";
  const std::string shortage =
      "stallviz: cannot open the pressure files in /proc/pressure: Too many open files\n";
  bool watch_refused = false;
  bool cells_refused = false;
  for (int limit : {7, 9, 11, 12, 16}) {
    SCOPED_TRACE("at most " + std::to_string(limit) + " descriptors");
    std::remove(log.c_str());
    AppSession app({"--logging", log, "--interval", "0.2"}, fixture.path(), {},
                   with_descriptor_limit(limit));
    if (!app.wait_for_window(5)) {
      const ProcessResult result = app.finish(5);
      EXPECT_NE(result.exit_code, 0);
      EXPECT_NE(result.err.find("Too many open files"), std::string::npos) << result.err;
      continue;
    }
    app.process().pump(1.0);
    app.close_window();
    const ProcessResult result = app.finish(10);
    ASSERT_FALSE(result.timed_out) << "the close request was not answered";
    EXPECT_EQ(result.exit_code, 0) << result.err;
    EXPECT_EQ(result.out.find("is not available on this system"), std::string::npos);
    const bool watch_started = result.out.find(watching) != std::string::npos;
    const std::vector<std::string> rows = read_lines(log);
    expect_whole_log(rows);
    const std::vector<std::string> messages = lines_of(result.err);
    const auto said = std::count(messages.begin(), messages.end(),
                                 shortage.substr(0, shortage.size() - 1));
    if (!watch_started || has_empty_cell(rows)) {
      EXPECT_GE(said, 1) << result.err;
    }
    EXPECT_LE(said, 2) << "once for the watch, once for the log: " << result.err;
    watch_refused = watch_refused || !watch_started;
    cells_refused = cells_refused || has_empty_cell(rows);
  }
  EXPECT_TRUE(watch_refused) << "no limit kept the watch from its files";
  EXPECT_TRUE(cells_refused) << "no limit kept the log from its files";
  std::filesystem::remove_all(log_dir);
}

// A sysctl file bound over /proc/pressure/cpu (in private mount and host name namespaces) is a
// /proc file, but no pressure file: the trigger is refused before anything is written into it,
// so the host name it would have become stays as it was.
TEST_F(BadPressure, TriggerIsNeverWrittenIntoAFileThatIsNoPressureFile) {
  ProcessSpec probe;
  probe.argv = {"unshare", "-mu", "true"};
  if (run_process(probe).exit_code != 0) GTEST_SKIP() << "no private host name namespace here";
  AppSession app({}, "", {{"STALLVIZ_TRIGGER", "cpu some 100000 2000000"}},
                 [](const std::vector<std::string>& argv) {
                   std::vector<std::string> command = {
                       "unshare", "-mu", "sh", "-c",
                       "hostname stallviz-probe && "
                       "mount --bind /proc/sys/kernel/hostname /proc/pressure/cpu && \"$@\"; "
                       "status=$?; hostname; exit $status",
                       "sh"};
                   command.insert(command.end(), argv.begin(), argv.end());
                   return command;
                 });
  ASSERT_TRUE(app.wait_for_window()) << app.process().err();
  app.close_window();
  const ProcessResult result = app.finish(10);
  ASSERT_FALSE(result.timed_out) << "the close request was not answered";
  EXPECT_EQ(result.exit_code, 0) << result.err;
  // The watch then finds no pressure line in it either, and says so once.
  EXPECT_EQ(result.err,
            "stallviz: trigger cpu some 100000/2000000 not armed: /proc/pressure/cpu: not a kernel "
            "pressure file\n"
            "stallviz: cannot read /proc/pressure/cpu (no some line): cpu some avg10 shown as not "
            "read\n");
  const std::vector<std::string> lines = lines_of(result.out);
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.back(), "stallviz-probe");
}

// A pressure file the program may not read (mode 000, and no capability that overrides it) is
// shown as not read: "-" on the console (and a gap in the graph, an empty cell in the list),
// said once on standard error, instead of 0.00% or its last good value.
TEST_F(BadPressure, UnreadableFileIsShownAsNotReadAndSaidOnce) {
  fixture.write_typical();
  ASSERT_EQ(chmod((fixture.path() + "/memory").c_str(), 0), 0);
  const AppSession::Wrapper without_dac_override = [](const std::vector<std::string>& argv) {
    std::vector<std::string> wrapped = {"setpriv",
                                        "--bounding-set=-dac_override,-dac_read_search"};
    wrapped.insert(wrapped.end(), argv.begin(), argv.end());
    return wrapped;
  };
  AppSession app({}, fixture.path(), {}, without_dac_override);
  ASSERT_TRUE(app.wait_for_window()) << app.process().err();
  const std::string not_read = "        1.25%            -        3.00%\n";
  auto samples_not_read = [&] {
    const std::string& out = app.process().out();
    int count = 0;
    for (std::size_t at = out.find(not_read); at != std::string::npos;
         at = out.find(not_read, at + 1))
      ++count;
    return count;
  };
  for (int waited = 0; waited < 40 && samples_not_read() < 2; ++waited) app.process().pump(0.25);
  EXPECT_GE(samples_not_read(), 2) << app.process().out();
  app.close_window();
  ProcessResult result = app.finish(10);
  EXPECT_EQ(result.exit_code, 0);
  EXPECT_EQ(result.err,
            "stallviz: cannot read /proc/pressure/memory (Permission denied): memory some avg10 "
            "shown as not read\n");
}
