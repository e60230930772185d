// SPDX-License-Identifier: MIT
// The CSV log's columns and cells for a chosen set of series, read from fixture files: the
// kernel's own text of each average, and the exact share over the sampler's own interval.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pressure/series_log.h"
#include "tests/support/psi_namespace.h"

namespace {

SeriesLogSampler sampler_for(const char* series, const std::string& directory) {
  SeriesLogSampler sampler;
  std::string error;
  EXPECT_TRUE(parse_series_choice(series, sampler.choice, error)) << error;
  sampler.source.directory = directory;
  return sampler;
}

std::string cpu_file(const char* total) {
  return std::string("some avg10=1.25 avg60=0.80 avg300=0.40 total=") + total + "\n";
}

TEST(SeriesLog, DefaultColumnsAndCellsAsTheyHaveAlwaysBeen) {
  PsiFixture fixture;
  fixture.write_typical();
  fixture.write("cpu", "full avg10=9.99 avg60=0.00 avg300=0.00 total=0\n" + cpu_file("1"));
  SeriesLogSampler sampler = sampler_for("cpu some avg10; memory some avg10; io some avg10",
                                         fixture.path());
  EXPECT_EQ(series_log_columns(sampler.choice),
            (std::vector<std::string>{"psi_cpu_some_avg10", "psi_mem_some_avg10",
                                      "psi_io_some_avg10"}));
  // The first line's avg10, whatever line it is.
  EXPECT_EQ(sample_log_cells(sampler), (std::vector<std::string>{"9.99", "0.50", "3.00"}));
}

TEST(SeriesLog, ChosenLinesTheKernelsTextsAndExactSharesOverTheSamplersOwnInterval) {
  PsiFixture fixture;
  fixture.write_typical();
  SeriesLogSampler sampler =
      sampler_for("memory full avg60; cpu some exact; io some avg300; irq full avg10",
                  fixture.path());
  EXPECT_EQ(series_log_columns(sampler.choice),
            (std::vector<std::string>{"psi_mem_full_avg60", "psi_cpu_some_exact",
                                      "psi_io_some_avg300", "psi_irq_full_avg10"}));
  struct Row {
    const char* cpu_total;  // written before the row
    std::vector<std::string> cells;
  } rows[] = {
      {"1", {"0.10", "", "1.00", ""}},              // no read before: no share; no irq file
      {"1", {"0.10", "0.00", "1.00", ""}},          // the total stood still
      {"999999999999", {"0.10", "100.00", "1.00", ""}},  // held inside 0..100
      {"5", {"0.10", "", "1.00", ""}},              // the counter went backwards
  };
  for (const Row& row : rows) {
    fixture.write("cpu", cpu_file(row.cpu_total));
    EXPECT_EQ(sample_log_cells(sampler), row.cells) << row.cpu_total;
  }
  fixture.write("irq", "full avg10=0.40 avg60=0.20 avg300=0.10 total=5000\n");
  fixture.remove("cpu");
  EXPECT_EQ(sample_log_cells(sampler), (std::vector<std::string>{"0.10", "", "1.00", "0.40"}));
}

}  // namespace
