// SPDX-License-Identifier: MIT
// The real program with STALLVIZ_SERIES: a series whose file this kernel lacks is named once and
// the program runs on, and the CSV log holds the chosen columns (an exact share over the
// sampler's own interval) and refuses a log written with other series.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/e2e/faults_support.h"
#include "tests/support/app_session.h"
#include "tests/support/psi_namespace.h"

namespace {

class Series : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string why;
    if (!psi_namespace_available(&why)) GTEST_SKIP() << why;
    fixture.write_typical();  // no irq file, as on most kernels
  }
  void TearDown() override { std::filesystem::remove_all(log_dir); }
  PsiFixture fixture;
  std::string log_dir = make_temp_dir("series-log");
  std::string log = log_dir + "/log.csv";
};

}  // namespace

TEST_F(Series, MissingFileIsNamedOnceAndItsSeriesStaysEmpty) {
  AppSession app({}, fixture.path(), {{"STALLVIZ_SERIES", "cpu some avg10; irq full exact"}});
  ASSERT_TRUE(app.wait_for_window()) << app.process().err();
  EXPECT_TRUE(app.process().wait_for_out(
      "   t(s) cpu some avg10 irq full exact   (stall %)\n", 5))
      << app.process().out();
  const std::string sample = "          1.25%              -\n";
  for (int waited = 0; waited < 40 && count_of(app.process().out(), sample) < 2; ++waited)
    app.process().pump(0.25);
  EXPECT_EQ(count_of(app.process().out(), sample), 2) << app.process().out();
  app.close_window();
  const ProcessResult result = app.finish();
  EXPECT_EQ(result.exit_code, 0);
  EXPECT_EQ(result.err,
            "stallviz: cannot read /proc/pressure/irq (No such file or directory): irq full "
            "exact shown as not read\n");
}

TEST_F(Series, LogHoldsTheChosenColumnsWithExactSharesOverItsOwnInterval) {
  AppSession app({"--logging", log, "--interval", "0.2"}, fixture.path(),
                 {{"STALLVIZ_SERIES", "memory full exact; cpu some avg60; irq full avg10"}});
  ASSERT_TRUE(app.wait_for_window()) << app.process().err();
  ASSERT_TRUE(wait_for_lines(log, 4, 10)) << app.process().err();
  app.close_window();
  EXPECT_EQ(app.finish().exit_code, 0);
  const std::vector<std::string> lines = read_lines(log);
  ASSERT_GE(lines.size(), 5u);
  EXPECT_EQ(lines[0], "timestamp,app,event,psi_mem_full_exact,psi_cpu_some_avg60,psi_irq_full_avg10");
  // The sampler's first read has none before it; the totals then stand still.
  EXPECT_EQ(without_timestamp(lines[1]), "stallviz,sample,,0.80,");
  for (std::size_t i = 2; i + 1 < lines.size(); ++i)
    EXPECT_EQ(without_timestamp(lines[i]), "stallviz,sample,0.00,0.80,") << i;
  EXPECT_EQ(without_timestamp(lines.back()), "stallviz,shutdown,,,");
}

TEST_F(Series, LogWrittenWithOtherSeriesIsRefusedAndLeftAlone) {
  const std::string written =
      "timestamp,app,event,psi_cpu_some_avg10,psi_mem_some_avg10,psi_io_some_avg10\n"
      "2024-03-05T17:04:09Z,stallviz,sample,0.00,0.12,1.50\n";
  write_file(log, written);
  ProcessSpec invocation;
  invocation.argv = with_psi_directory(fixture.path(), program({"--logging", log}));
  invocation.set_env = {{"STALLVIZ_SERIES", "cpu some exact"}};
  const ProcessResult result = run_process(invocation);
  EXPECT_EQ(result.exit_code, 2);
  EXPECT_EQ(result.err.rfind("error: logging file " + log + " exists with different header", 0),
            0u)
      << result.err;
  EXPECT_NE(result.err.find("expected 'timestamp,app,event,psi_cpu_some_exact'"),
            std::string::npos)
      << result.err;
  EXPECT_EQ(read_file(log), written);
}
