// SPDX-License-Identifier: MIT
// Reading a recorded log: logs the logger itself wrote, the bad-input table, and following a
// log while another thread appends to it, rotates it and truncates it.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "frame/csv_logger.h"
#include "pressure/sample_history.h"
#include "pressure/sources/log_feed.h"
#include "pressure/sources/replay_source.h"
#include "tests/support/csv_lines.h"
#include "tests/support/psi_namespace.h"

using namespace std::string_literals;

namespace {

const std::string header =
    "timestamp,app,event,psi_cpu_some_avg10,psi_mem_some_avg10,psi_io_some_avg10\n";

std::string sample_row(int second, const std::string& cells = "1.00,2.00,3.00") {
  char stamp[32];
  std::snprintf(stamp, sizeof stamp, "2024-03-05T17:%02d:%02dZ", second / 60 % 60, second % 60);
  return std::string(stamp) + ",stallviz,sample," + cells + "\n";
}

void append_to(const std::string& path, const std::string& text) {
  const int fd = open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT, 0644);
  ASSERT_GE(fd, 0) << path;
  ASSERT_EQ(write(fd, text.data(), text.size()), static_cast<ssize_t>(text.size()));
  close(fd);
}

// A log open for reading and the samples its reads gave, with the news of them all.
class Replay : public ::testing::Test {
 protected:
  void TearDown() override { std::filesystem::remove_all(dir); }

  void open_log() {
    std::string error;
    ASSERT_TRUE(open_replay_source(source, path, error)) << error;
    set_series_choice(samples, source.columns);
  }

  ReplayNews read(std::size_t budget = replay_tick_bytes) {
    ReplayNews news =
        read_replay(source, budget, [this](const LogRow& row) { store_log_row(samples, row); });
    samples_read += news.samples;
    skipped += news.skipped;
    return news;
  }

  // Seconds since the epoch, as the rows give them.
  std::vector<double> times() const {
    std::vector<double> times;
    for (std::size_t i = 0; i < samples.sample_times.size(); ++i)
      times.push_back(static_cast<double>(sample_calendar_time(samples, i)));
    return times;
  }
  std::vector<double> values(int series) const {
    const ChunkedValues& history = samples.series_history[static_cast<std::size_t>(series)];
    return {history.begin(), history.end()};
  }

  std::string dir = make_temp_dir("replay");
  std::string path = dir + "/log.csv";
  ReplaySource source;
  PressureState samples;  // the history, fed as the program feeds it
  long samples_read = 0;
  long skipped = 0;
};

using WrittenLog = Replay;
using BadInput = Replay;
using FollowedLog = Replay;

// Two runs of the logger into one file, the second with a cell of each kind of gap: two runs
// of samples, their values as written.
TEST_F(WrittenLog, TwoRunsOfTheLoggerReadBackAsTwoRuns) {
  const std::vector<std::string> columns = {"psi_cpu_some_avg10", "psi_mem_full_exact"};
  std::string error;
  for (const auto& rows :
       {std::vector<std::vector<std::string>>{{"0.50", "1.25"}, {"0.75", ""}},
        std::vector<std::vector<std::string>>{{"", "nan"}, {"10.00", "99.99"}}}) {
    CsvLogger logger;
    ASSERT_TRUE(logger.open(path, "stallviz", columns, error)) << error;
    for (const auto& values : rows) logger.write_row(values, "sample");
    logger.close();
  }
  open_log();
  const ReplayNews news = read();
  EXPECT_EQ(news.samples, 4);
  EXPECT_EQ(news.skipped, 0);
  const std::string written_header = "timestamp,app,event,psi_cpu_some_avg10,psi_mem_full_exact\n";
  EXPECT_EQ(read_lines(path)[0] + "\n", written_header);
  EXPECT_EQ(news.bytes, std::filesystem::file_size(path) - written_header.size());
  EXPECT_EQ(source.columns.count, 2);
  EXPECT_EQ(samples.run_starts, (std::vector<std::size_t>{2}));
  EXPECT_TRUE(samples.run_ended);
  const std::vector<double> cpu = values(0), memory = values(1);
  EXPECT_EQ(cpu[0], 0.5);
  EXPECT_EQ(cpu[3], 10);
  EXPECT_TRUE(std::isnan(cpu[2]));
  EXPECT_TRUE(std::isnan(memory[1]) && std::isnan(memory[2]));
  EXPECT_EQ(memory[3], 99.99);
  for (double t : times()) EXPECT_NEAR(t, static_cast<double>(std::time(nullptr)), 60);
}

TEST_F(BadInput, WhatIsNoLogIsRefusedWithItsFirstLine) {
  const std::string with_nul("timestamp,app,event,psi_cpu_some_avg10\0x\n", 41);
  struct Case {
    std::string content;
    std::string first_line;  // as the error shows it
  } cases[] = {
      {"", ""},
      {"a,b\n" + header, "a,b"},
      {with_nul, "timestamp,app,event,psi_cpu_some_avg10\\0x"},
      {std::string(5000, 'x'), std::string(80, 'x') + "..."},
      {"timestamp,app,event,psi_cpu_some_avg10,psi_disk_some_avg10\n",
       "timestamp,app,event,psi_cpu_some_avg10,psi_disk_some_avg10"},
  };
  for (const Case& c : cases) {
    write_file(path, c.content);
    std::string error;
    EXPECT_FALSE(open_replay_source(source, path, error));
    EXPECT_EQ(error, path + ": not a stallviz log (first line '" + c.first_line + "')");
    EXPECT_EQ(source.fd, -1);
  }
  std::string error;
  EXPECT_FALSE(open_replay_source(source, dir + "/missing.csv", error));
  EXPECT_EQ(error, dir + "/missing.csv: No such file or directory");
  ASSERT_EQ(mkfifo((dir + "/fifo").c_str(), 0600), 0);
  EXPECT_FALSE(open_replay_source(source, dir + "/fifo", error));  // and does not wait for a writer
  EXPECT_EQ(error, dir + "/fifo: not a regular file");
}

// Each bad line is counted once, and the rows around it are read as if it were not there; a
// blank line is no row at all.
TEST_F(BadInput, RowsThatAreNotSamplesAreSkippedAndCounted) {
  write_file(path, header + sample_row(1) + "garbage\n" + "\n" + "\r\n" +
                       "2024-03-05T17:00:02Z,stallviz,sample,1,\0,3\n"s + std::string(300, '\0') +
                       "\n" + sample_row(3, "1,2") + header + sample_row(4));
  open_log();
  const ReplayNews news = read();
  EXPECT_EQ(news.samples, 2);
  EXPECT_EQ(news.skipped, 5);
  EXPECT_EQ(times().size(), 2u);
}

// A writer in the middle of a row: the part is left for the next read, and counted nowhere.
TEST_F(BadInput, AnUnfinishedLastLineWaitsForItsEnd) {
  const std::string row = sample_row(2, "4.00,5.00,6.00");
  write_file(path, header + sample_row(1) + row.substr(0, 30));
  open_log();
  ReplayNews news = read();
  EXPECT_EQ(news.samples, 1);
  EXPECT_EQ(news.skipped, 0);
  append_to(path, row.substr(30));
  news = read();
  EXPECT_EQ(news.samples, 1);
  EXPECT_EQ(news.skipped, 0);
  EXPECT_EQ(values(2), (std::vector<double>{3, 6}));
}

TEST_F(BadInput, TimeGoingBackIsKeptInFileOrder) {
  write_file(path, header + sample_row(50) + sample_row(10) + sample_row(55));
  open_log();
  read();
  const double base = times()[0] - 50;
  EXPECT_EQ(times(), (std::vector<double>{base + 50, base + 10, base + 55}));
}

long peak_resident_kb() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

// 100 MB of NUL bytes in one line, held sparse on disk: it is read through, counted as one bad
// row, and never held: the peak resident memory grows by far less than the line.
TEST_F(BadInput, AHundredMegabyteLineIsCountedNotHeld) {
  const off_t line_bytes = 100 << 20;
  write_file(path, header + sample_row(1));
  {
    const int fd = open(path.c_str(), O_WRONLY);
    ASSERT_GE(fd, 0);
    const off_t end = static_cast<off_t>(std::filesystem::file_size(path));
    const std::string tail = "\n" + sample_row(2);
    ASSERT_EQ(pwrite(fd, tail.data(), tail.size(), end + line_bytes),
              static_cast<ssize_t>(tail.size()));
    close(fd);
  }
  open_log();
  const long peak_before = peak_resident_kb();
  const ReplayNews news = read(SIZE_MAX);
  EXPECT_EQ(news.samples, 2);
  EXPECT_EQ(news.skipped, 1);
  EXPECT_LE(source.lines.pending.capacity(), max_line_bytes);
  EXPECT_LT(peak_resident_kb() - peak_before, 16 * 1024);
}

TEST_F(FollowedLog, EachReadTakesAtMostItsBudget) {
  std::string rows;
  for (int i = 0; i < 60000; ++i) rows += sample_row(i);  // about 3 MB
  write_file(path, header + rows);
  open_log();
  int reads = 0;
  for (ReplayNews news; (news = read()).bytes > 0; ++reads)
    EXPECT_LE(news.bytes, replay_tick_bytes);
  EXPECT_EQ(reads, static_cast<int>((rows.size() + replay_tick_bytes - 1) / replay_tick_bytes));
  EXPECT_EQ(samples_read, 60000);
  EXPECT_EQ(skipped, 0);
}

// Another thread appends each row in two writes, cut inside the row, while reads go on: every
// row comes exactly once and whole, however the two interleave.
TEST_F(FollowedLog, RowsAppendedMeanwhileComeOnceEachAndWhole) {
  write_file(path, header);
  open_log();
  constexpr int rows = 3000;
  std::thread writer([this] {
    const int fd = open(path.c_str(), O_WRONLY | O_APPEND);
    for (int i = 0; i < rows; ++i) {
      const std::string row = sample_row(i, std::to_string(i) + ",0,0");
      const std::size_t cut = 1 + static_cast<std::size_t>(i) % (row.size() - 1);
      if (write(fd, row.data(), cut) < 0 || write(fd, row.data() + cut, row.size() - cut) < 0)
        std::abort();
    }
    close(fd);
  });
  while (samples_read < rows && read().notice.empty()) {
  }
  writer.join();
  read();
  EXPECT_EQ(samples_read, rows);
  EXPECT_EQ(skipped, 0);
  const std::vector<double> cpu = values(0);
  for (int i = 0; i < rows; ++i) ASSERT_EQ(cpu[static_cast<std::size_t>(i)], i);
}

// Rotation: the old name moved away, a new log created under it. The old file is read to its
// end first (its unfinished last row is lost and counted), then the new one from its start,
// as a run of its own; while the name is missing, the old file is still followed.
TEST_F(FollowedLog, AReplacedLogIsReopenedByName) {
  write_file(path, header + sample_row(1) + sample_row(2));
  open_log();
  read();
  ASSERT_EQ(std::rename(path.c_str(), (path + ".1").c_str()), 0);
  append_to(path + ".1", sample_row(3) + sample_row(4).substr(0, 20));
  ReplayNews news = read();
  EXPECT_EQ(news.samples, 1);
  EXPECT_FALSE(news.reopened);
  write_file(path, header + sample_row(10) + sample_row(11));
  news = read();
  EXPECT_TRUE(news.reopened);
  EXPECT_EQ(news.samples, 2);
  EXPECT_EQ(news.skipped, 1);
  EXPECT_EQ(samples.run_starts, (std::vector<std::size_t>{3}));
  append_to(path, sample_row(12));
  news = read();
  EXPECT_FALSE(news.reopened);
  EXPECT_EQ(news.samples, 1);
  EXPECT_EQ(samples_read, 6);
}

// Truncation in place: read again from the start, where a header is passed over and a row (a
// copy-and-truncate rotation leaves none) is read.
TEST_F(FollowedLog, ATruncatedLogIsReadFromItsStart) {
  for (const std::string& start : {header, std::string()}) {
    write_file(path, header + sample_row(1) + sample_row(2) + sample_row(3));
    open_log();
    samples_read = 0;
    read();
    write_file(path, start + sample_row(20));
    const ReplayNews news = read();
    EXPECT_TRUE(news.reopened);
    EXPECT_EQ(news.samples, 1);
    EXPECT_EQ(news.skipped, 0);
    EXPECT_EQ(samples_read, 4);
    EXPECT_EQ(samples.run_starts, (std::vector<std::size_t>{3}));
  }
}

TEST_F(FollowedLog, AReplacementOfOtherSeriesEndsTheFollowing) {
  write_file(path, header + sample_row(1));
  open_log();
  read();
  const std::string other = dir + "/other.csv";
  write_file(other, "timestamp,app,event,psi_mem_full_exact\n" + sample_row(5, "1.00"));
  ASSERT_EQ(std::rename(other.c_str(), path.c_str()), 0);
  ReplayNews news = read();
  EXPECT_EQ(news.samples, 0);
  EXPECT_EQ(news.notice,
            "stallviz: log " + path + ": replaced by a log of other series; no longer followed\n");
  append_to(path, sample_row(6, "2.00"));
  news = read();
  EXPECT_EQ(news.bytes, 0u);
  EXPECT_EQ(news.notice, "");
  EXPECT_EQ(samples_read, 1);
}

}  // namespace
