// SPDX-License-Identifier: MIT
// The series grammar and the exact share from two reads of a total.
#include <gtest/gtest.h>

#include <cmath>

#include "pressure/series.h"

namespace {

std::string names_of(const SeriesChoice& choice) {
  std::string text;
  for (int k = 0; k < choice.count; ++k) text += series_name(choice.series[k]) + "|";
  return text;
}

TEST(SeriesValue, WellFormedChoicesInOrder) {
  struct Case {
    const char* value;
    const char* expected;
  } cases[] = {
      {"memory full exact", "memory full exact|"},
      {" memory full exact; io\tfull exact ;cpu some avg10;",
       "memory full exact|io full exact|cpu some avg10|"},
      {"cpu some avg60;cpu some avg300;cpu full avg10",
       "cpu some avg60|cpu some avg300|cpu full avg10|"},
      {"irq full exact; irq full avg300", "irq full exact|irq full avg300|"},
      {"cpu some avg10;cpu some avg60;cpu some avg300;cpu some exact;"
       "io some avg10;io some avg60;io some avg300;io some exact",
       "cpu some avg10|cpu some avg60|cpu some avg300|cpu some exact|"
       "io some avg10|io some avg60|io some avg300|io some exact|"},
  };
  for (const Case& c : cases) {
    SeriesChoice choice;
    std::string error;
    ASSERT_TRUE(parse_series_choice(c.value, choice, error)) << c.value << ": " << error;
    EXPECT_EQ(names_of(choice), c.expected) << c.value;
  }
}

TEST(SeriesValue, MalformedChoicesSayWhy) {
  struct Case {
    const char* value;
    const char* error;
  } cases[] = {
      {"", "no series"},
      {" ; ;", "no series"},
      {"disk some avg10",
       "'disk some avg10': unknown resource 'disk' (cpu, memory, io or irq)"},
      {"cpu partial avg10", "'cpu partial avg10': 'partial' is neither some nor full"},
      {"cpu some avg5", "'cpu some avg5': unknown measure 'avg5' (avg10, avg60, avg300 or exact)"},
      {"cpu some", "'cpu some': expected RESOURCE some|full avg10|avg60|avg300|exact"},
      {"cpu some avg10 extra",
       "'cpu some avg10 extra': expected RESOURCE some|full avg10|avg60|avg300|exact"},
      {"CPU some avg10", "'CPU some avg10': unknown resource 'CPU' (cpu, memory, io or irq)"},
      {"irq some exact", "'irq some exact': irq has only a full line"},
      {"irq full exact; irq some avg10", "'irq some avg10': irq has only a full line"},
      {"io full exact; io  full exact", "'io full exact' is chosen twice"},
      {"cpu some avg10;cpu some avg60;cpu some avg300;cpu some exact;"
       "io some avg10;io some avg60;io some avg300;io some exact;memory some exact",
       "more than 8 series"},
  };
  for (const Case& c : cases) {
    SeriesChoice choice;
    choice.count = 1;  // untouched on failure
    std::string error;
    EXPECT_FALSE(parse_series_choice(c.value, choice, error)) << c.value;
    EXPECT_EQ(error, c.error) << c.value;
    EXPECT_EQ(choice.count, 1) << c.value;
  }
}

TEST(SeriesValue, DefaultIsEverySomeAvg10) {
  SeriesChoice parsed;
  std::string error;
  ASSERT_TRUE(
      parse_series_choice("cpu some avg10; memory some avg10; io some avg10", parsed, error));
  EXPECT_TRUE(is_default_choice(parsed));
  ASSERT_TRUE(
      parse_series_choice("memory some avg10; cpu some avg10; io some avg10", parsed, error));
  EXPECT_FALSE(is_default_choice(parsed));  // the order is part of the choice
}

TEST(SeriesValue, CsvColumnsFollowTheResourceTable) {
  const SeriesChoice defaults = default_series_choice();
  std::string columns;
  for (int k = 0; k < defaults.count; ++k) columns += series_csv_column(defaults.series[k]) + ",";
  EXPECT_EQ(columns, "psi_cpu_some_avg10,psi_mem_some_avg10,psi_io_some_avg10,");
  EXPECT_EQ(series_csv_column({1, PsiLineKind::full, SeriesMeasure::exact}), "psi_mem_full_exact");
  EXPECT_EQ(series_csv_column({2, PsiLineKind::some, SeriesMeasure::avg300}), "psi_io_some_avg300");
}

TEST(ExactShare, DeltaTotalOverDeltaTime) {
  const std::int64_t second = 1000000;
  struct Case {
    TotalMark before;
    TotalMark now;
    double expected;  // NaN: a gap
  } cases[] = {
      {{1000, 0, true}, {1000 + 2 * second, 4 * second, true}, 50.0},
      {{0, 10, true}, {0, 10 + second, true}, 0.0},
      {{5, 0, true}, {5 + 499, 1000, true}, 49.9},
      {{0, 0, true}, {3 * second, second, true}, 100.0},     // clamped: the counter ran ahead
      {{0, 0, false}, {second, second, true}, NAN},          // the first read of a watch
      {{0, 0, true}, {second, second, false}, NAN},          // a read that failed
      {{9 * second, 0, true}, {second, second, true}, NAN},  // counter went backwards
      {{0, second, true}, {100, second, true}, NAN},         // no time passed
  };
  for (const Case& c : cases) {
    const double share = exact_share_percent(c.before, c.now);
    if (std::isnan(c.expected))
      EXPECT_TRUE(std::isnan(share)) << share;
    else
      EXPECT_NEAR(share, c.expected, 1e-9);
  }
}

}  // namespace
