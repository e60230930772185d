// SPDX-License-Identifier: MIT
// A recorded log as the source of samples, on widgets without a display: read whole into the
// history and the views, followed as it grows, stopped, read anew by Refresh and refused where
// it cannot be; times in UTC.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

#include "pressure/history_points.h"
#include "pressure/sources/log_feed.h"
#include "pressure/sources/sample_source.h"
#include "tests/pressure/pressure_bench.h"
#include "tests/support/csv_lines.h"
#include "tests/support/psi_namespace.h"

namespace {

const std::string header =
    "timestamp,app,event,psi_cpu_some_avg10,psi_mem_some_avg10,psi_io_some_avg10\n";

// A row at 17:00 and `second` seconds on 2024-03-05, UTC.
std::string row(int second, const std::string& cells = "1.00,2.00,3.00",
                const char* event = "sample") {
  char stamp[32];
  std::snprintf(stamp, sizeof stamp, "2024-03-05T17:%02d:%02dZ", second / 60, second % 60);
  return std::string(stamp) + ",stallviz," + event + "," + cells + "\n";
}

std::string run_end(int second) { return row(second, ",,", "shutdown"); }

void append_to(const std::string& path, const std::string& text) {
  const int fd = open(path.c_str(), O_WRONLY | O_APPEND);
  ASSERT_GE(fd, 0) << path;
  ASSERT_EQ(write(fd, text.data(), text.size()), static_cast<ssize_t>(text.size()));
  close(fd);
}

std::vector<std::string> cells(const ListRow& row) { return row.cells; }

class RecordedLog : public ::testing::Test {
 protected:
  void SetUp() override {
    if (const char* zone = std::getenv("TZ")) saved_zone = zone;
    setenv("TZ", "UTC0", 1);
    tzset();
  }
  void TearDown() override {
    if (saved_zone.empty())
      unsetenv("TZ");
    else
      setenv("TZ", saved_zone.c_str(), 1);
    tzset();
    std::filesystem::remove_all(dir);
  }

  // Opens the log as the program does before any window, its series the choice, and reads it.
  void show(const std::string& text) {
    write_file(path, text);
    std::string error;
    ASSERT_TRUE(open_replay_source(feed.source, path, error)) << error;
    bench.choose(feed.source.columns);
    bench.context.sample_source = &source;
    start_samples(bench.context);
  }

  std::string status() const { return bench.status_label.text; }

  std::string saved_zone;
  std::string dir = make_temp_dir("log-feed");
  std::string path = dir + "/log.csv";
  PressureBench bench;
  LogFeed feed;
  SampleSource source = log_sample_source(feed);
};

TEST_F(RecordedLog, IsReadWholeIntoTheHistoryAndEveryView) {
  show(header + row(0, "1.00,2.00,3.00") + row(10, "4.00,,6.00") + run_end(10) +
       row(30, "0.50,1.50,2.50") + row(40, "2.00,2.50,9.00") + "not a row\n");
  const std::string summary =
      "log " + path + ": 4 samples, 2024-03-05 17:00:00 to 2024-03-05 17:00:40";
  EXPECT_EQ(bench.output.all(), "stallviz: " + summary + "\n" +
                                    "   t(s)          cpu       memory           io   "
                                    "(avg10 some-stall %)\n");
  EXPECT_EQ(bench.errors.all(), "stallviz: log " + path + ": skipped 1 row that is not a sample\n");
  EXPECT_EQ(status(), summary);
  EXPECT_EQ(bench.redraws, 2) << "a frame while it is read, and one with it";
  EXPECT_TRUE(bench.state.live_watch_on) << "followed";

  const PressureState& state = bench.state;
  EXPECT_EQ(values_of(state.sample_times), (std::vector<double>{0, 10, 30, 40}));
  EXPECT_EQ(state.calendar_origin, 1709658000);
  EXPECT_EQ(state.run_starts, (std::vector<std::size_t>{2}));
  EXPECT_TRUE(std::isnan(state.series_history[1][1]));
  EXPECT_EQ(bench.full_label.text, "full avg10: (none in the log)");
  EXPECT_EQ(bench.summary_label.text,
            "log: 4 samples; cpu min 0.50% max 4.00%; memory min 1.50% max 2.50%;"
            " io min 2.50% max 9.00%");

  const GraphWidget& graph = bench.graph;
  ASSERT_TRUE(reads_kept_points(graph));
  EXPECT_EQ(point_count(graph), 4);
  ASSERT_EQ(graph.series.size(), 3u);
  for (const GraphSeries& series : graph.series) EXPECT_TRUE(series.values.empty());
  EXPECT_EQ(graph.kept.run_starts, state.run_starts);
  EXPECT_EQ(x_label(graph, 0), "17:00:00");
  EXPECT_EQ(x_label(graph, 3), "17:00:40");
  double value = 0;
  ASSERT_TRUE(legend_value(graph, 2, value));
  EXPECT_EQ(value, 9);
  EXPECT_FALSE(series_value_at(graph, 1, 4, value));
  ASSERT_TRUE(series_value_at(graph, 1, 1, value));
  EXPECT_TRUE(std::isnan(value));

  ASSERT_EQ(bench.sample_list.rows.size(), 4u);
  EXPECT_EQ(cells(bench.sample_list.rows[1]),
            (std::vector<std::string>{"2", "10.0", "4.00%", "", "6.00%"}));
  EXPECT_EQ(cells(bench.sample_list.rows[3]),
            (std::vector<std::string>{"4", "40.0", "2.00%", "2.50%", "9.00%"}));
}

// A log that spans days labels its samples with the date; one whose time goes back keeps its
// rows in file order, each labelled with its own time.
TEST_F(RecordedLog, LabelsShowTheTimeOfDayAsWritten) {
  show(header + row(50) + row(10) + "2024-03-06T09:00:00Z,stallviz,sample,1,2,3\n");
  EXPECT_EQ(values_of(bench.state.sample_times), (std::vector<double>{0, -40, 57550}));
  EXPECT_EQ(x_label(bench.graph, 0), "03-05 17:00");
  EXPECT_EQ(x_label(bench.graph, 2), "03-06 09:00");
  write_file(path, header + row(50) + row(10));
  start_samples(bench.context);  // Refresh
  EXPECT_EQ(x_label(bench.graph, 0), "17:00:50");
  EXPECT_EQ(x_label(bench.graph, 1), "17:00:10");
}

// Each row followed prints its console line, its time counted from the log's first row; a
// row still being written waits for its end; a tick that brings nothing leaves the views (and
// a zoom) as they are.
TEST_F(RecordedLog, FollowedRowsComeWithTheirLinesOnTheNextTick) {
  show(header + row(0) + row(5));
  bench.output.fresh();
  append_to(path, run_end(5) + row(60, "7.00,8.00,9.00") + row(65).substr(0, 25));
  take_samples(bench.context);
  EXPECT_EQ(bench.output.fresh(), "   60.0        7.00%        8.00%        9.00%\n");
  EXPECT_EQ(status(), "log " + path + ": 3 samples, 2024-03-05 17:00:00 to 2024-03-05 17:01:00");
  EXPECT_EQ(bench.state.run_starts, (std::vector<std::size_t>{2}));
  EXPECT_EQ(point_count(bench.graph), 3);

  bench.graph.view_start = 1;
  bench.graph.view_count = 2;
  take_samples(bench.context);
  EXPECT_EQ(bench.output.fresh(), "");
  EXPECT_EQ(bench.graph.view_count, 2) << "nothing new: the zoom stays";
  append_to(path, row(65).substr(25));
  take_samples(bench.context);
  EXPECT_EQ(bench.output.fresh(), "   65.0        1.00%        2.00%        3.00%\n");
  EXPECT_EQ(bench.graph.view_count, 0);
  EXPECT_EQ(bench.errors.all(), "");
}

// A log of no samples yet shows none and counts its times from the first row that comes.
TEST_F(RecordedLog, AnEmptyLogWaitsForItsFirstRow) {
  show(header);
  EXPECT_EQ(status(), "log " + path + ": 0 samples");
  EXPECT_EQ(bench.summary_label.text, "(no samples yet)");
  EXPECT_EQ(point_count(bench.graph), 0);
  append_to(path, row(30) + row(35));
  take_samples(bench.context);
  EXPECT_EQ(values_of(bench.state.sample_times), (std::vector<double>{0, 5}));
  EXPECT_EQ(x_label(bench.graph, 0), "17:00:30");
}

// A log replaced by one of other series is no longer followed, and says so once.
TEST_F(RecordedLog, AReplacementOfOtherSeriesEndsTheFollowing) {
  show(header + row(0));
  const std::string other = dir + "/other.csv";
  write_file(other, "timestamp,app,event,psi_mem_full_exact\n" + row(5, "1.00"));
  ASSERT_EQ(std::rename(other.c_str(), path.c_str()), 0);
  take_samples(bench.context);
  EXPECT_FALSE(bench.state.live_watch_on);
  EXPECT_EQ(bench.errors.all(),
            "stallviz: log " + path + ": replaced by a log of other series; no longer followed\n");
  EXPECT_EQ(status(), "log " + path +
                          ": 1 sample, 2024-03-05 17:00:00 to 2024-03-05 17:00:00; no longer "
                          "followed");
  EXPECT_EQ(bench.state.sample_count, 1);
}

TEST_F(RecordedLog, StopEndsTheFollowingOnce) {
  show(header + row(0));
  bench.output.fresh();
  const int redraws = bench.redraws;
  stop_samples(bench.context);
  EXPECT_FALSE(bench.state.live_watch_on);
  EXPECT_EQ(bench.output.fresh(), "stallviz: log " + path + ": no longer followed\n");
  EXPECT_EQ(status(), "log " + path +
                          ": 1 sample, 2024-03-05 17:00:00 to 2024-03-05 17:00:00; no longer "
                          "followed");
  EXPECT_EQ(bench.redraws, redraws + 1);
  stop_samples(bench.context);
  EXPECT_EQ(bench.output.fresh(), "");
  EXPECT_EQ(bench.redraws, redraws + 1);
}

// Refresh reads the log under its name as it is now, and follows it again; one that cannot
// be shown leaves what is shown, not followed, and says why.
TEST_F(RecordedLog, RefreshReadsTheLogAnewOrSaysWhyNot) {
  show(header + row(0) + row(5) + row(10));
  stop_samples(bench.context);
  write_file(path, header + row(20) + row(21));
  bench.output.fresh();
  start_samples(bench.context);
  EXPECT_TRUE(bench.state.live_watch_on);
  EXPECT_EQ(bench.state.sample_count, 2);
  EXPECT_EQ(bench.output.fresh(),
            "stallviz: log " + path +
                ": 2 samples, 2024-03-05 17:00:20 to 2024-03-05 17:00:21\n"
                "   t(s)          cpu       memory           io   (avg10 some-stall %)\n");

  const struct {
    std::string content;  // empty: no file
    std::string why;
  } refusals[] = {
      {"", ": No such file or directory"},
      {"timestamp,app,event,psi_mem_full_exact\n" + row(30, "1.00"), ": a log of other series"},
      {"when,what\n", ": not a stallviz log (first line 'when,what')"},
  };
  for (const auto& refusal : refusals) {
    SCOPED_TRACE(refusal.why);
    std::filesystem::remove(path);
    if (!refusal.content.empty()) write_file(path, refusal.content);
    start_samples(bench.context);
    EXPECT_FALSE(bench.state.live_watch_on);
    EXPECT_EQ(bench.state.sample_count, 2) << "what was shown stays";
    EXPECT_EQ(bench.errors.fresh(), "stallviz: log " + path + refusal.why + "\n");
    EXPECT_EQ(status(), "log " + path + refusal.why);
  }
  write_file(path, header + row(40));
  start_samples(bench.context);
  EXPECT_TRUE(bench.state.live_watch_on);
  EXPECT_EQ(bench.state.sample_count, 1);
}

// The full label shows the last row's "full avg10" of each resource where the log has one.
TEST_F(RecordedLog, FullLabelShowsTheLastRowsFullValues) {
  show("timestamp,app,event,psi_cpu_some_avg10,psi_mem_full_avg10,psi_io_full_avg10\n" +
       row(0, "1.00,0.50,0.75") + row(5, "1.00,0.25,"));
  EXPECT_EQ(bench.full_label.text, "full avg10:  memory 0.25%  io -");
  bench.set_check(1, false);
  EXPECT_EQ(bench.full_label.text, "full avg10:  io -");
  bench.set_check(2, false);
  EXPECT_EQ(bench.full_label.text, "full avg10: (none in the log)");
}

// The example data takes the log's place until Refresh: eight samples labelled in seconds.
TEST_F(RecordedLog, ExampleDataReplacesItUntilRefresh) {
  show(header + row(0) + row(5));
  show_example_data(bench.context);
  EXPECT_FALSE(bench.state.live_watch_on);
  EXPECT_FALSE(reads_kept_points(bench.graph));
  EXPECT_EQ(bench.graph.series[0].values.size(), 8u);
  EXPECT_EQ(bench.graph.x_labels[0], "0s");
  EXPECT_EQ(bench.summary_label.text.substr(0, 16), "mock: 8 samples;");
  start_samples(bench.context);
  EXPECT_TRUE(reads_kept_points(bench.graph));
  EXPECT_EQ(bench.summary_label.text.substr(0, 16), "log: 2 samples; ");
}

}  // namespace

namespace {

// A draw of the same columns reads what the one before read; a history made anew under the
// same columns is read anew.
TEST(HistoryPoints, AColumnsEnvelopesAreKeptForTheSameHistoryOnly) {
  PressureState state;
  auto fill = [&state](double scale) {
    clear_history(state);
    for (int i = 0; i < 1000; ++i) {
      const double values[] = {scale * (i % 50), 1, 2};
      store_sample(state, values, i);
    }
  };
  fill(1);
  const KeptPoints kept = history_points(state, {0});
  const std::vector<PlotColumn> columns = {{0, 0, 500}, {1, 500, 1000}};
  std::vector<ColumnEnvelope> first, again;
  kept.envelopes(0, columns, first);
  kept.envelopes(0, columns, again);
  ASSERT_EQ(again.size(), 2u);
  EXPECT_EQ(again[1].max, first[1].max);
  EXPECT_EQ(first[1].max, 49);
  fill(2);
  kept.envelopes(0, columns, again);
  EXPECT_EQ(again[1].max, 98);
}

}  // namespace
