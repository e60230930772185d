// SPDX-License-Identifier: MIT
// The log's lines as its writer writes them: headers of any series, rows with values, gaps and
// run ends, and the rows that are not samples.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "frame/csv_logger.h"
#include "pressure/sources/log_format.h"

using namespace std::string_literals;

namespace {

// Held without a line end, as the parser takes one line's text. It serves as the header that must
// read back as the default choice, as the base of the "\r" case, and as a line that must be
// refused as a row.
const char* const default_header =
    "timestamp,app,event,psi_cpu_some_avg10,psi_mem_some_avg10,psi_io_some_avg10";

// Joins the name of each chosen series with a "|" after it, so one string comparison checks count,
// order and identity together.
std::string names_of(const SeriesChoice& choice) {
  std::string text;
  for (int k = 0; k < choice.count; ++k) text += series_name(choice.series[k]) + "|";
  return text;
}

TEST(LogHeader, EveryChoiceTheGrammarAllowsReadsBackAsItsOwnHeader) {
  // The values cover a single series, mixed orders, both "; " and ";" as separators, and eight
  // series at once.
  for (const char* value : {"cpu some avg10; memory some avg10; io some avg10", "memory full exact",
                            "io full avg300; cpu some exact; memory some avg60",
                            "cpu some avg10;cpu some avg60;cpu some avg300;cpu some exact;"
                            "io some avg10;io some avg60;io some avg300;io some exact"}) {
    SeriesChoice chosen, read;
    std::string error;
    ASSERT_TRUE(parse_series_choice(value, chosen, error)) << error;
    // Goes from text to choice to header and back, so the header's writer and parser are held to
    // each other. The fixed text of default_header below catches a change made to both alike.
    ASSERT_TRUE(parse_log_header(log_header(chosen), read)) << log_header(chosen);
    EXPECT_TRUE(same_choice(read, chosen)) << value;
  }
  SeriesChoice read;
  ASSERT_TRUE(parse_log_header(default_header, read));
  EXPECT_TRUE(is_default_choice(read));
}

// The header the logger itself writes for the program's columns, read back.
TEST(LogHeader, TheLoggersOwnHeaderIsALogHeader) {
  CsvLogger logger;
  std::string error;
  const std::string path = testing::TempDir() + "/log-header.csv";
  // The logger adds to a file that is already there, so one left by an interrupted run is removed
  // first.
  std::remove(path.c_str());
  ASSERT_TRUE(logger.open(path, "stallviz", {"psi_mem_full_exact", "psi_cpu_some_avg60"}, error))
      << error;
  SeriesChoice read;
  ASSERT_TRUE(parse_log_header(logger.header(), read));
  // Memory stays before cpu: the series follow the order of the columns, not a fixed order of
  // resources.
  EXPECT_EQ(names_of(read), "memory full exact|cpu some avg60|");
  logger.close();
  std::remove(path.c_str());
}

TEST(LogHeader, LinesThatAreNoHeaderOfTheProgram) {
  // Nine different series, one more than the longest choice read back above.
  const std::string nine_series =
      "timestamp,app,event,psi_cpu_some_avg10,psi_cpu_some_avg60,psi_cpu_some_avg300,"
      "psi_cpu_some_exact,psi_io_some_avg10,psi_io_some_avg60,psi_io_some_avg300,"
      "psi_io_some_exact,psi_mem_some_exact";
  // A header must match exactly: an empty name, a repeated series, upper case or a space before a
  // name each refuse the whole line. The "s" literal keeps its NUL in the string; converted from a
  // plain literal, the text would end there and be a valid header.
  for (const std::string& line : {
           std::string(""),
           std::string("timestamp,app,event"),
           std::string("timestamp,app,event,"),
           std::string("timestamp,app,event,psi_cpu_some_avg10,"),
           std::string("timestamp,app,event,psi_disk_some_avg10"),
           std::string("timestamp,app,event,psi_cpu_some_avg5"),
           std::string("timestamp,app,event,psi_cpu_some_avg10,psi_cpu_some_avg10"),
           std::string("timestamp,app,event,PSI_CPU_SOME_AVG10"),
           std::string("timestamp,app,event, psi_cpu_some_avg10"),
           std::string("time,app,event,psi_cpu_some_avg10"),
           "timestamp,app,event,psi_cpu_some_avg10\0"s,
           nine_series,
       }) {
    SeriesChoice read;
    read.count = 5;  // untouched on failure
    EXPECT_FALSE(parse_log_header(line, read)) << line;
    EXPECT_EQ(read.count, 5) << line;
  }
  SeriesChoice read;
  // One trailing "\r" is allowed, so a log with CRLF line ends still reads.
  EXPECT_TRUE(parse_log_header(std::string(default_header) + "\r", read));
}

// 2024-03-05 is day 19787 after the epoch: 19787 * 86400 + 61449 (17:04:09) = 1709658249. The last
// case gives -1, a valid time, so failure can be told only from the returned bool.
TEST(LogTimestamp, UtcTextsInSecondsSinceTheEpoch) {
  struct Case {
    const char* text;
    long long seconds;
  } cases[] = {
      {"1970-01-01T00:00:00Z", 0},          {"2024-03-05T17:04:09Z", 1709658249},
      {"2024-02-29T23:59:59Z", 1709251199}, {"2000-02-29T12:00:00Z", 951825600},
      {"1969-12-31T23:59:59Z", -1},
  };
  for (const Case& c : cases) {
    // A start value that no case expects, so a parser returning true without storing a time would
    // fail.
    std::int64_t seconds = 12345;
    ASSERT_TRUE(parse_utc_timestamp(c.text, seconds)) << c.text;
    EXPECT_EQ(seconds, c.seconds) << c.text;
  }
}

// 1900 has no 29 February, being divisible by 100 but not by 400, while 2000 above has one. Second
// 60 is refused too, as are an offset in place of "Z" and a month of one digit.
TEST(LogTimestamp, NoOtherShapeAndNoDateThatDoesNotExist) {
  for (const char* text : {"2023-02-29T00:00:00Z", "1900-02-29T00:00:00Z", "2024-13-01T00:00:00Z",
                           "2024-00-10T00:00:00Z", "2024-04-31T00:00:00Z", "2024-03-05T24:00:00Z",
                           "2024-03-05T17:60:09Z", "2024-03-05T17:04:60Z", "2024-03-05 17:04:09Z",
                           "2024-03-05T17:04:09", "2024-03-05T17:04:09+01:00",
                           "2024-3-05T17:04:09Z", "2024-03-05T17:0a:09Z", ""}) {
    std::int64_t seconds = 12345;
    EXPECT_FALSE(parse_utc_timestamp(text, seconds)) << text;
  }
}

// NaN is unequal even to itself, so gaps are turned into a word that can be compared. "%g" keeps
// six significant digits and drops trailing zeros: 1.50 gives "1.5" and 3.14159 stays whole.
std::string values_of(const LogRow& row, int count) {
  std::string text;
  for (int k = 0; k < count; ++k) {
    if (std::isnan(row.values[k])) {
      text += "gap|";
    } else {
      char cell[32];
      std::snprintf(cell, sizeof cell, "%g|", row.values[k]);
      text += cell;
    }
  }
  return text;
}

// An empty cell, a nan and an infinity of either sign all become gaps, in either letter case. The
// app's name need not be stallviz, and a "\r" after the last cell is dropped.
TEST(LogRows, SamplesWithValuesAndGaps) {
  struct Case {
    const char* line;
    const char* values;
  } cases[] = {
      {"2024-03-05T17:04:09Z,stallviz,sample,0.00,0.12,1.50", "0|0.12|1.5|"},
      {"2024-03-05T17:04:09Z,stallviz,sample,,,", "gap|gap|gap|"},
      {"2024-03-05T17:04:09Z,stallviz,sample,1,,100.00\r", "1|gap|100|"},
      {"2024-03-05T17:04:09Z,stallviz,sample,+2.5,-0.25,7", "2.5|-0.25|7|"},
      {"2024-03-05T17:04:09Z,stallviz,sample,nan,INF,-Inf", "gap|gap|gap|"},
      {"2024-03-05T17:04:09Z,other,sample,3.14159,2,99.999", "3.14159|2|99.999|"},
  };
  for (const Case& c : cases) {
    LogRow row;
    ASSERT_TRUE(parse_log_row(c.line, 3, row)) << c.line;
    EXPECT_EQ(row.kind, LogRowKind::sample);
    EXPECT_EQ(row.time, 1709658249);
    EXPECT_EQ(values_of(row, 3), c.values) << c.line;
  }
  LogRow row;
  ASSERT_TRUE(parse_log_row("2024-03-05T17:04:09Z,stallviz,sample,0.1", 1, row));
  // Compared directly, since the "%g" text above would hide an error beyond the sixth digit.
  EXPECT_EQ(row.values[0], 0.1);  // the nearest double, as strtod gives it
}

// A run's end still carries one empty cell per series; the table below refuses it with a cell too
// few or with a value.
TEST(LogRows, ShutdownEndsARun) {
  LogRow row;
  ASSERT_TRUE(parse_log_row("2024-03-05T17:04:14Z,stallviz,shutdown,,,", 3, row));
  EXPECT_EQ(row.kind, LogRowKind::run_end);
  EXPECT_EQ(row.time, 1709658254);
}

// Cells must match the count exactly, and a trailing comma makes a fourth. Numbers are held to a
// narrower form than strtod's, which would take " 3", ".5", "5.", "1e3" and "0x10". Only one "\r"
// is dropped, so a second spoils the last cell.
TEST(LogRows, LinesThatAreNotRows) {
  for (const std::string& line : {
           std::string(""),
           std::string("2024-03-05T17:04:09Z,stallviz,sample,0.00,0.12"),
           std::string("2024-03-05T17:04:09Z,stallviz,sample,0.00,0.12,1.50,"),
           std::string("2024-03-05T17:04:09Z,stallviz,sample,0.00,0.12,1.50,2"),
           std::string("2024-03-05T17:04:09Z,stallviz,shutdown,,,1"),
           std::string("2024-03-05T17:04:09Z,stallviz,shutdown,,"),
           std::string("2024-03-05T17:04:09Z,stallviz,started,,,"),
           std::string("2024-03-05T17:04:09Z,,sample,1,2,3"),
           std::string("2024-03-05T17:04:09Z,stallviz,sample,1,2,3\r\r"),
           std::string("2024-03-05T17:04:09Z,stallviz,sample,1,2, 3"),
           std::string("2024-03-05T17:04:09Z,stallviz,sample,1,2,3.5.1"),
           std::string("2024-03-05T17:04:09Z,stallviz,sample,1,2,.5"),
           std::string("2024-03-05T17:04:09Z,stallviz,sample,1,2,5."),
           std::string("2024-03-05T17:04:09Z,stallviz,sample,1,2,1e3"),
           std::string("2024-03-05T17:04:09Z,stallviz,sample,1,2,0x10"),
           std::string("2024-03-05T17:04:09Z,stallviz,sample,1,2,=1+1"),
           std::string("2024-03-05T17:04:09Z,stallviz,sample,1,2,nanx"),
           std::string("2024-03-05T17:04:09Z,stallviz,sample,1,2,--1"),
           "2024-03-05T17:04:09Z,stallviz,sample,1,\0,3"s,
           "2024-03-05T17:04:09Z\0,stallviz,sample,1,2,3"s,
           std::string("2024-03-05T17:04,stallviz,sample,1,2,3"),
           std::string(default_header),
       }) {
    LogRow row;
    // Only the result is checked; unlike the header test, this one does not require the output to
    // stay untouched on failure.
    EXPECT_FALSE(parse_log_row(line, 3, row)) << line;
  }
}

}  // namespace
