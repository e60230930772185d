// SPDX-License-Identifier: MIT
// The texts of a recorded log in local time: a zone given as a POSIX rule, so that no zone
// database is needed and the results do not depend on the machine's zone.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <string>

#include "pressure/sources/replay_text.h"

namespace {

// Central European time, one hour ahead of UTC, two in summer.
class LocalTime : public ::testing::Test {
 protected:
  void SetUp() override { use_zone("CET-1CEST,M3.5.0,M10.5.0/3"); }
  void TearDown() override {
    if (saved_) {
      use_zone(saved_->c_str());
    } else {
      unsetenv("TZ");
      tzset();
    }
  }
  static void use_zone(const char* zone) {
    setenv("TZ", zone, 1);
    tzset();
  }

 private:
  std::unique_ptr<std::string> saved_ =
      std::getenv("TZ") ? std::make_unique<std::string>(std::getenv("TZ")) : nullptr;
};

constexpr std::int64_t march_5_17_04_09_utc = 1709658249;
constexpr std::int64_t march_6_09_00_00_utc = 1709715600;
constexpr std::int64_t july_1_12_00_00_utc = 1719835200;

TEST_F(LocalTime, StatusNamesTheLogItsSamplesAndTheirSpan) {
  EXPECT_EQ(format_log_status("run.csv", 604800, march_5_17_04_09_utc, march_6_09_00_00_utc),
            "log run.csv: 604800 samples, 2024-03-05 18:04:09 to 2024-03-06 10:00:00");
  EXPECT_EQ(format_log_status("/var/log/a b.csv", 1, july_1_12_00_00_utc, july_1_12_00_00_utc),
            "log /var/log/a b.csv: 1 sample, 2024-07-01 14:00:00 to 2024-07-01 14:00:00");
  EXPECT_EQ(format_log_status("run.csv", 0, 0, 0), "log run.csv: 0 samples");
  use_zone("UTC0");
  EXPECT_EQ(format_local_date_time(march_5_17_04_09_utc), "2024-03-05 17:04:09");
}

TEST_F(LocalTime, SkippedRowsAreOneLineOrNone) {
  EXPECT_EQ(format_skipped_rows("run.csv", 0), "");
  EXPECT_EQ(format_skipped_rows("run.csv", 1),
            "stallviz: log run.csv: skipped 1 row that is not a sample\n");
  EXPECT_EQ(format_skipped_rows("run.csv", 12),
            "stallviz: log run.csv: skipped 12 rows that are not samples\n");
}

TEST_F(LocalTime, LabelsShowTheTimeOfDayAndTheDateWhereTheySpanDays) {
  EXPECT_EQ(format_x_label(march_5_17_04_09_utc, false), "18:04:09");
  EXPECT_EQ(format_x_label(march_5_17_04_09_utc, true), "03-05 18:04");
  EXPECT_EQ(format_x_label(july_1_12_00_00_utc, false), "14:00:00");
  // 23:30 UTC is already the next day here: the dates are the local ones.
  const std::int64_t march_5_23_30_utc = 1709681400;
  EXPECT_FALSE(spans_days(march_5_23_30_utc, march_6_09_00_00_utc));
  EXPECT_TRUE(spans_days(march_5_17_04_09_utc, march_5_23_30_utc));
  EXPECT_TRUE(spans_days(march_6_09_00_00_utc, march_6_09_00_00_utc + 365 * 86400));
  use_zone("UTC0");
  EXPECT_TRUE(spans_days(march_5_23_30_utc, march_6_09_00_00_utc));
  EXPECT_FALSE(spans_days(march_5_17_04_09_utc, march_5_23_30_utc));
}

}  // namespace
