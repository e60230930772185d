// SPDX-License-Identifier: MIT
// STALLVIZ_REPLAY on the real binary, with a log the program itself wrote in two runs (on
// fixture pressure files where a private mount namespace is allowed) and a bad row added.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/app_session.h"
#include "tests/support/csv_lines.h"
#include "tests/support/psi_namespace.h"

namespace {

class ReplayRun : public ::testing::Test {
 protected:
  void TearDown() override { std::filesystem::remove_all(dir); }

  void SetUp() override { fixture.write_typical(); }

  std::string psi_dir() const { return psi_namespace_available() ? fixture.path() : ""; }

  // One run of the program logging until the log holds `lines` lines, then closed.
  void log_a_run(std::size_t lines) {
    AppSession app({"--logging", log, "--interval", "0.05"}, psi_dir());
    ASSERT_TRUE(app.wait_for_window()) << app.process().err();
    ASSERT_TRUE(wait_for_lines(log, lines, 10));
    app.close_window();
    ASSERT_EQ(app.finish().exit_code, 0);
  }

  PsiFixture fixture;
  std::string dir = make_temp_dir("replay-e2e");
  std::string log = dir + "/run.csv";
};

// "2024-03-05T17:04:09Z" as the status shows it in UTC.
std::string shown_utc(const std::string& row) {
  std::string stamp = row.substr(0, 19);
  stamp[10] = ' ';
  return stamp;
}

TEST_F(ReplayRun, ALogOfTwoRunsIsSummedUpOnceAndItsBadRowCounted) {
  log_a_run(4);
  log_a_run(10);
  std::vector<std::string> samples;
  for (const std::string& line : read_lines(log))
    if (event_of(line) == "sample") samples.push_back(line);
  ASSERT_GE(samples.size(), 6u);
  write_file(log, read_file(log) + "not a row\n");

  AppSession app({}, psi_dir(), {{"STALLVIZ_REPLAY", log}, {"TZ", "UTC0"}});
  ASSERT_TRUE(app.wait_for_window()) << app.process().err();
  const std::string status = "stallviz: log " + log + ": " + std::to_string(samples.size()) +
                             " samples, " + shown_utc(samples.front()) + " to " +
                             shown_utc(samples.back()) + "\n";
  const std::string skipped = "stallviz: log " + log + ": skipped 1 row that is not a sample\n";
  EXPECT_TRUE(app.process().wait_for_out(status, 10)) << app.process().out();
  EXPECT_TRUE(app.process().wait_for_err(skipped, 10)) << app.process().err();
  app.close_window();
  const ProcessResult result = app.finish();
  EXPECT_EQ(result.exit_code, 0);
  EXPECT_EQ(result.out.find(status), result.out.rfind(status));
  EXPECT_EQ(result.err, skipped);
}

}  // namespace
