// SPDX-License-Identifier: MIT
// The CSV log: header check, appending, row format, the single "shutdown" row, and the
// parent-directory creation.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <future>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "frame/csv_logger.h"
#include "tests/support/psi_namespace.h"

namespace {

// Drives CsvLogger against real files, devices and FIFOs and reads back what reached them. Each
// test opens a logger through the fixture, which supplies the program name and the columns, then
// writes rows, closes, and compares the file line by line. Timestamps differ from run to run, so
// rows are matched by the shape of the timestamp and by the exact text after it. Failures come
// back in two ways: open returns false with an error text, while later write errors are collected
// for take_notices and close.
const char stallviz_header[] =
    "timestamp,app,event,psi_cpu_some_avg10,psi_mem_some_avg10,psi_io_some_avg10";
// Must match the last three names of the header above, in the same order; the logger puts
// timestamp, app and event in front of them itself.
const std::vector<std::string> stallviz_columns = {"psi_cpu_some_avg10", "psi_mem_some_avg10",
                                                   "psi_io_some_avg10"};
// A digit stands for '9' here; every other character must match itself.
const std::string timestamp_shape = "9999-99-99T99:99:99Z";

// A missing file also reads as an empty string. Binary mode keeps line ends as they are.
std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream content;
  content << in.rdbuf();
  return content.str();
}

// Replaces any earlier content. The temporary stream closes at the end of the statement, so the
// text is in the file before a logger opens it.
void write_file(const std::string& path, const std::string& content) {
  std::ofstream(path, std::ios::binary) << content;
}

// A last line without a line end is still returned, and a carriage return stays part of its line.
std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// Checks the shape only, so month 99 would pass. The length is compared first, which keeps both
// indexes in range.
bool is_timestamp(const std::string& text) {
  if (text.size() != timestamp_shape.size()) return false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    bool digit = text[i] >= '0' && text[i] <= '9';
    if (timestamp_shape[i] == '9' ? !digit : text[i] != timestamp_shape[i]) return false;
  }
  return true;
}

// A data line: a UTC timestamp, then exactly `after_timestamp`.
bool is_row(const std::string& line, const std::string& after_timestamp) {
  const std::size_t length = timestamp_shape.size();
  // The length test also protects the last substr, which throws when its start lies past the end
  // of the line.
  return line.size() >= length && is_timestamp(line.substr(0, length)) &&
         line.substr(length) == after_timestamp;
}

int count_shutdown_rows(const std::string& text) {
  int count = 0;
  for (const std::string& line : lines_of(text)) count += is_row(line, ",stallviz,shutdown,,,");
  return count;
}

// Gives each test its own directory. Loggers are local to the test body, so they are destroyed,
// and any shutdown row written, before TearDown removes the directory.
class CsvLoggerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = make_temp_dir("csv_logger");
    path_ = dir_ + "/log.csv";
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }

  // Clears the old message first, so error_ belongs to the latest attempt. The FIFO tests call
  // this on another thread and read error_ only after the future has finished.
  bool open(CsvLogger& logger, const std::string& path) {
    error_.clear();
    return logger.open(path, "stallviz", stallviz_columns, error_);
  }

  std::string dir_;
  std::string path_;
  std::string error_;
};

TEST_F(CsvLoggerTest, HeaderNamesEveryColumn) {
  CsvLogger logger;
  ASSERT_TRUE(open(logger, path_)) << error_;
  EXPECT_EQ(logger.header(), stallviz_header);
}

TEST_F(CsvLoggerTest, NewFileGetsHeaderThenRows) {
  {
    CsvLogger logger;
    ASSERT_TRUE(open(logger, path_)) << error_;
    // The header is on disk as soon as open returns, before any row.
    EXPECT_EQ(read_file(path_), std::string(stallviz_header) + "\n");
    logger.write_row({"0.00", "1.25", "12.50"}, "sample");
    // Missing values become empty fields, so the row ends in "3.00,,"; in the next row the fourth
    // value is left out.
    logger.write_row({"3.00"}, "sample");
    logger.write_row({"1", "2", "3", "beyond the columns"}, "sample");
    // Read while the logger is still open: the header and three rows. Closing adds the fifth line,
    // the shutdown row.
    EXPECT_EQ(lines_of(read_file(path_)).size(), 4u) << "every row is flushed at once";
    logger.close();
  }
  const std::vector<std::string> lines = lines_of(read_file(path_));
  ASSERT_EQ(lines.size(), 5u);
  EXPECT_EQ(lines[0], stallviz_header);
  EXPECT_TRUE(is_row(lines[1], ",stallviz,sample,0.00,1.25,12.50")) << lines[1];
  EXPECT_TRUE(is_row(lines[2], ",stallviz,sample,3.00,,")) << lines[2];
  EXPECT_TRUE(is_row(lines[3], ",stallviz,sample,1,2,3")) << lines[3];
  EXPECT_TRUE(is_row(lines[4], ",stallviz,shutdown,,,")) << lines[4];
}

TEST_F(CsvLoggerTest, SecondOpenAppendsWithoutSecondHeader) {
  for (int run = 0; run < 2; ++run) {
    CsvLogger logger;
    ASSERT_TRUE(open(logger, path_)) << error_;
    logger.write_row({"1", "2", "3"}, "sample");
    logger.close();
  }
  const std::vector<std::string> lines = lines_of(read_file(path_));
  ASSERT_EQ(lines.size(), 5u);
  EXPECT_EQ(lines[0], stallviz_header);
  EXPECT_TRUE(is_row(lines[3], ",stallviz,sample,1,2,3")) << lines[3];
}

TEST_F(CsvLoggerTest, ExistingHeaderCases) {
  struct Case {
    const char* name;
    std::string content;
    // All that must stand in the file before the new row, including a line end that open had to
    // add.
    std::string kept_prefix;
  };
  const std::string header = stallviz_header;
  const Case cases[] = {
      {"empty file gets the header", "", header + "\n"},
      {"CRLF header accepted", header + "\r\n", header + "\r\n"},
      // A last line without its end gets one, so the first row is not glued to it.
      {"header without line end accepted", header, header + "\n"},
      {"header and rows kept", header + "\nold,row\n", header + "\nold,row\n"},
      {"last row without line end", header + "\nold,row", header + "\nold,row\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    write_file(path_, c.content);
    CsvLogger logger;
    ASSERT_TRUE(open(logger, path_)) << error_;
    logger.write_row({"1", "2", "3"}, "sample");
    const std::string text = read_file(path_);
    // Must be an ASSERT: if the text were shorter than the prefix, the substr below would throw.
    ASSERT_EQ(text.compare(0, c.kept_prefix.size(), c.kept_prefix), 0) << text;
    // The logger is still open here, so exactly one row follows the prefix, and its line end is
    // part of the comparison.
    EXPECT_TRUE(is_row(text.substr(c.kept_prefix.size()), ",stallviz,sample,1,2,3\n")) << text;
  }
}

TEST_F(CsvLoggerTest, OtherHeaderRefusedAndFileUnchanged) {
  struct Case {
    std::string content;
    // The first line as the message shows it: without its line end, cut to 4095 characters, and
    // with a zero byte written as a backslash and 0.
    std::string reported_line;
  };
  const std::string header = stallviz_header;
  const std::string long_line(5000, 'h');
  // Even a trailing space or one more column makes the header a different one. The last row gives
  // its length of 6 explicitly, because the zero byte would otherwise end the literal at once.
  const Case cases[] = {
      {"timestamp,app,event,other_column\nx\n", "timestamp,app,event,other_column"},
      {header + " \n", header + " "},
      {header + ",extra\r\n", header + ",extra"},
      {"timestamp,app,event\n", "timestamp,app,event"},
      {"\n" + header + "\n", ""},
      {long_line + "\n", long_line.substr(0, 4095)},
      {header + std::string("\0more\n", 6), header + "\\0more"},
  };
  for (const Case& c : cases) {
    write_file(path_, c.content);
    CsvLogger logger;
    EXPECT_FALSE(open(logger, path_));
    EXPECT_EQ(error_, "logging file " + path_ + " exists with different header '" +
                          c.reported_line + "', expected '" + header +
                          "'; refusing to append/truncate");
    EXPECT_FALSE(logger.is_open());
    // Writing and closing after a refused open must do nothing, which the byte comparison below
    // confirms.
    logger.write_row({"1", "2", "3"}, "sample");
    logger.close();
    EXPECT_EQ(read_file(path_), c.content) << "the refused file is left byte for byte";
  }
}

// A file that refuses every write: one line says so, and the close counts what was lost.
TEST_F(CsvLoggerTest, FullDeviceIsReportedOnceAndTheLostRowsCounted) {
  CsvLogger logger;
  // On Linux /dev/full can be opened but fails every write for lack of space, so open succeeds and
  // the header is the first write to fail.
  ASSERT_TRUE(open(logger, "/dev/full")) << error_;
  EXPECT_EQ(logger.take_notices(),
            "error: cannot write logging file /dev/full: No space left on device\n");
  for (int i = 0; i < 3; ++i) logger.write_row({"1", "2", "3"}, "sample");
  // Taking the notices empties them, and the failure was already reported, so three more lost rows
  // add nothing.
  EXPECT_EQ(logger.take_notices(), "");
  // Three samples and the shutdown row; the header is not counted as a row.
  EXPECT_EQ(logger.close(), "error: logging file /dev/full: 4 rows could not be written\n");
}

// A file size limit, unlike a full disk, does not go away by itself: a row it cuts is cut
// back to the last whole line at once and counted, so the file never ends in part of a row;
// rows go on where the limit is raised.
TEST_F(CsvLoggerTest, RowCutByAFileSizeLimitIsCutBackToTheLastWholeLine) {
  rlimit saved{};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
  // The default action of SIGXFSZ ends the process. Ignored, it lets the write fail with "File too
  // large".
  void (*saved_handler)(int) = signal(SIGXFSZ, SIG_IGN);
  CsvLogger logger;
  ASSERT_TRUE(open(logger, path_)) << error_;
  logger.write_row({"1", "1", "1"}, "sample");
  const std::string whole = read_file(path_);
  rlimit limit = saved;
  // A row here is 43 bytes long: 20 of timestamp, 22 of fields and the line end. Only the soft
  // limit changes, so it can be raised again without privileges.
  limit.rlim_cur = whole.size() + 30;  // the next row is cut after 30 bytes
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limit), 0);
  logger.write_row({"2", "2", "2"}, "sample");
  logger.write_row({"3", "3", "3"}, "sample");
  EXPECT_EQ(logger.take_notices(),
            "error: cannot write logging file " + path_ + ": File too large\n");
  // Neither the 30 bytes of the second row nor anything of the third remains.
  EXPECT_EQ(read_file(path_), whole);
  setrlimit(RLIMIT_FSIZE, &saved);
  signal(SIGXFSZ, saved_handler);
  logger.write_row({"4", "4", "4"}, "sample");
  // The first row that succeeds after the failure announces the recovery; the two rows lost before
  // it are counted only at close.
  EXPECT_EQ(logger.take_notices(), "error: logging file " + path_ + " written again\n");
  EXPECT_EQ(logger.close(), "error: logging file " + path_ + ": 2 rows could not be written\n");
  const std::vector<std::string> lines = lines_of(read_file(path_));
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_TRUE(is_row(lines[1], ",stallviz,sample,1,1,1")) << lines[1];
  EXPECT_TRUE(is_row(lines[2], ",stallviz,sample,4,4,4")) << lines[2];
  EXPECT_TRUE(is_row(lines[3], ",stallviz,shutdown,,,")) << lines[3];
}

// The header begun under the limit is cut back too, and comes first again, whole, before any
// row: no row ever stands where the header belongs. The shutdown row is not retried.
TEST_F(CsvLoggerTest, HeaderCutByAFileSizeLimitComesWholeBeforeAnyRow) {
  rlimit saved{};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
  void (*saved_handler)(int) = signal(SIGXFSZ, SIG_IGN);
  rlimit limit = saved;
  limit.rlim_cur = 40;  // less than the header
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limit), 0);
  CsvLogger logger;
  // The result is kept and asserted only after the limit and the handler are restored. An ASSERT
  // here would return early and leave the whole test process unable to write files beyond 40
  // bytes.
  const bool opened = open(logger, path_);
  logger.write_row({"1", "1", "1"}, "sample");
  // close also returns the notices nobody has taken yet, so the write error and the count arrive
  // together.
  const std::string notices = logger.close();
  setrlimit(RLIMIT_FSIZE, &saved);
  signal(SIGXFSZ, saved_handler);
  ASSERT_TRUE(opened) << error_;
  EXPECT_EQ(read_file(path_), "");
  // The two lost rows are the sample and the shutdown row.
  EXPECT_EQ(notices, "error: cannot write logging file " + path_ + ": File too large\n" +
                         "error: logging file " + path_ + ": 2 rows could not be written\n");
}

TEST_F(CsvLoggerTest, UnopenablePathReportsTheSystemError) {
  const std::string path = dir_ + "/a-directory";
  std::filesystem::create_directory(path);
  CsvLogger logger;
  EXPECT_FALSE(open(logger, path));
  EXPECT_EQ(error_, "cannot open logging file " + path + ": Is a directory");
  EXPECT_FALSE(logger.is_open());
  EXPECT_EQ(logger.header(), stallviz_header) << "names are stored even when the open fails";
}

TEST_F(CsvLoggerTest, MissingFoldersAreCreated) {
  const std::string path = dir_ + "/out/sub/log.csv";
  CsvLogger logger;
  ASSERT_TRUE(open(logger, path)) << error_;
  EXPECT_EQ(read_file(path), std::string(stallviz_header) + "\n");
}

TEST_F(CsvLoggerTest, ShutdownRowWrittenOnceOnDoubleClose) {
  {
    CsvLogger logger;
    ASSERT_TRUE(open(logger, path_)) << error_;
    logger.close();
    logger.close();
    // The destructor runs at the end of this block, a third chance to write the row, before the
    // file is read.
    EXPECT_FALSE(logger.is_open());
  }
  const std::vector<std::string> lines = lines_of(read_file(path_));
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_TRUE(is_row(lines[1], ",stallviz,shutdown,,,")) << lines[1];
}

TEST_F(CsvLoggerTest, DestructorWritesShutdownOnlyWhenStillOpen) {
  { CsvLogger never_opened; }
  EXPECT_FALSE(std::filesystem::exists(path_));
  {
    CsvLogger logger;
    ASSERT_TRUE(open(logger, path_)) << error_;
  }
  EXPECT_EQ(count_shutdown_rows(read_file(path_)), 1);
}

TEST_F(CsvLoggerTest, WriteRowAfterCloseWritesNothing) {
  CsvLogger logger;
  ASSERT_TRUE(open(logger, path_)) << error_;
  logger.close();
  const std::string before = read_file(path_);
  logger.write_row({"1", "2", "3"}, "sample");
  EXPECT_EQ(read_file(path_), before);
}

TEST_F(CsvLoggerTest, FifoPathDoesNotBlockOpen) {
  const std::string fifo = dir_ + "/log.fifo";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  // A reader exists, so appending may proceed; a read of the header would wait for a writer.
  int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
  // The reader stays open until the data is read, because a FIFO keeps unread bytes only while
  // some end is open.
  ASSERT_GE(reader, 0);
  CsvLogger logger;
  // Runs on another thread so that a blocked open shows up as a timeout and does not hang the
  // test.
  std::future<bool> opened = std::async(std::launch::async, [&] { return open(logger, fifo); });
  if (opened.wait_for(std::chrono::seconds(60)) != std::future_status::ready) {
    ::close(::open(fifo.c_str(), O_WRONLY | O_NONBLOCK));  // release the blocked open
    opened.wait();
    FAIL() << "open waited for a writer on the FIFO";
  }
  ASSERT_TRUE(opened.get()) << error_;
  logger.close();
  char buffer[512];
  // One read is enough: the header and the shutdown row together are 118 bytes and are already in
  // the pipe.
  ssize_t got = ::read(reader, buffer, sizeof buffer);
  ::close(reader);
  ASSERT_GT(got, 0);
  const std::vector<std::string> lines =
      lines_of(std::string(buffer, static_cast<std::size_t>(got)));
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0], stallviz_header);
  EXPECT_TRUE(is_row(lines[1], ",stallviz,shutdown,,,")) << lines[1];
}

// Without a reader, appending to a FIFO would block until one appears; start-up must instead
// fail at once with the open error.
TEST_F(CsvLoggerTest, FifoWithoutReaderFailsAtOnceInsteadOfBlocking) {
  const std::string fifo = dir_ + "/lonely.fifo";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  CsvLogger logger;
  std::future<bool> opened = std::async(std::launch::async, [&] { return open(logger, fifo); });
  if (opened.wait_for(std::chrono::seconds(60)) != std::future_status::ready) {
    ::close(::open(fifo.c_str(), O_RDONLY | O_NONBLOCK));  // release the blocked open
    opened.wait();
    FAIL() << "open waited for a reader on the FIFO";
  }
  EXPECT_FALSE(opened.get());
  // This is the system's text for ENXIO, which a non-blocking open for writing gives on a FIFO
  // without a reader.
  EXPECT_EQ(error_, "cannot open logging file " + fifo + ": No such device or address");
}

// Makes the test's directory the current one, so relative paths can be tried. The current
// directory belongs to the whole process, so it is restored before the base class deletes the
// directory.
class ParentDirectoriesTest : public CsvLoggerTest {
 protected:
  void SetUp() override {
    CsvLoggerTest::SetUp();
    previous_ = std::filesystem::current_path();
    std::filesystem::current_path(dir_);
  }
  void TearDown() override {
    std::filesystem::current_path(previous_);
    CsvLoggerTest::TearDown();
  }
  std::filesystem::path previous_;
};

TEST_F(ParentDirectoriesTest, EveryMissingDirectoryOnTheWayIsCreated) {
  struct Case {
    // A file path; the directories expected from it are named relative to the test's directory,
    // also for the absolute path.
    std::string path;
    std::vector<std::string> created;
  };
  const Case cases[] = {
      {"logs/2024/run.csv", {"logs", "logs/2024"}},
      {"./out/a.csv", {"out"}},
      {"x//y/z.csv", {"x", "x/y"}},
      {"existing/new/f.csv", {"existing", "existing/new"}},
      {dir_ + "/abs/deep/f.csv", {"abs", "abs/deep"}},
      {"run.csv", {}},
  };
  std::filesystem::create_directory("existing");
  for (const Case& c : cases) {
    make_parent_directories(c.path);
    for (const std::string& directory : c.created) {
      EXPECT_TRUE(std::filesystem::is_directory(directory)) << c.path << ": " << directory;
    }
  }
  // The last part of a path is the file and is not created, and a bare file name needs no
  // directory at all.
  EXPECT_FALSE(std::filesystem::exists("run.csv"));
  auto entries = std::distance(std::filesystem::directory_iterator("."),
                               std::filesystem::directory_iterator());
  EXPECT_EQ(entries, 5) << "logs, out, x, existing, abs and nothing else";
}

}  // namespace
