// SPDX-License-Identifier: MIT
// The window with a server as its source, the server a loopback stub: one that accepts and
// never answers does not hold the window (a selftest and the close request are answered while
// a request is held), and one that answers feeds every tick, Stop, the selftest and the CSV
// log without a single read of this machine's pressure files.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "tests/support/app_session.h"
#include "tests/support/csv_lines.h"
#include "tests/support/http_stub.h"
#include "tests/support/psi_namespace.h"

namespace {

std::vector<std::pair<std::string, std::string>> server_settings(const HttpStub& stub) {
  return {{"STALLVIZ_PROMETHEUS", stub.url()}, {"STALLVIZ_INSTANCE", "127.0.0.1:9100"}};
}

TEST(PrometheusWindow, AServerThatNeverAnswersHoldsNeitherTheSelftestNorTheClose) {
  HttpStub stub(stub_hang);
  AppSession app({}, "", server_settings(stub));
  ASSERT_TRUE(app.wait_for_window(30)) << app.process().err();
  ASSERT_TRUE(stub.wait_for_requests(1, 20));
  app.click(centre_of_selftest().x, centre_of_selftest().y);
  ASSERT_TRUE(app.process().wait_for_out("SELFTEST OK\n", 20)) << app.process().out();
  EXPECT_NE(app.process().out().find("asked at the start:\n  nothing answered yet\n"),
            std::string::npos)
      << app.process().out();
  ASSERT_TRUE(stub.hang_open());
  app.close_window();
  const ProcessResult result = app.finish(20);
  EXPECT_FALSE(result.timed_out);
  EXPECT_EQ(result.exit_code, 0) << result.err;
}

bool strace_can_follow_children() {
  return run_process({{"strace", "-f", "-qq", "-e", "trace=none", "true"}, {}, {}, 20}).exit_code ==
         0;
}

// Every value 12.5; the configuration scrapes every second; the history has one point.
StubResponse answering_server(const std::string& target) {
  if (target.rfind("/api/v1/status/config", 0) == 0)
    return stub_reply(200,
                      R"({"status":"success","data":{"yaml":"global:\n  scrape_interval: 1s\n"}})");
  if (target.rfind("/api/v1/query_range?", 0) == 0)
    return stub_reply(
        200,
        R"({"status":"success","data":{"resultType":"matrix","result":[{"values":[[1,"7"]]}]}})");
  return stub_reply(
      200,
      R"({"status":"success","data":{"resultType":"vector","result":[{"value":[1,"12.5"]}]}})");
}

TEST(PrometheusWindow, AServersWatchNeverOpensThisMachinesPressureFiles) {
  if (!strace_can_follow_children())
    GTEST_SKIP() << "strace cannot trace here (not installed, or ptrace is not allowed)";
  HttpStub stub(answering_server);
  const std::string dir = make_temp_dir("prometheus-window");
  const std::string trace = dir + "/trace";
  const std::string csv = dir + "/run.csv";
  std::vector<std::pair<std::string, std::string>> env = server_settings(stub);
  env.emplace_back("ASAN_OPTIONS", "detect_leaks=0");  // LeakSanitizer cannot run under ptrace
  AppSession app({"--logging", csv, "--interval", "1"}, "", env,
                 [&](const std::vector<std::string>& argv) {
                   std::vector<std::string> traced = {
                       "strace", "-f", "-qq", "-e", "trace=open,openat,openat2", "-o", trace};
                   traced.insert(traced.end(), argv.begin(), argv.end());
                   return traced;
                 });
  ASSERT_TRUE(app.wait_for_window(30)) << app.process().err();
  // Two ticks: the history's point and the first value, then the next value.
  ASSERT_TRUE(app.process().wait_for_out("12.50%\n", 20)) << app.process().out();
  app.click(centre_of_selftest().x, centre_of_selftest().y);
  ASSERT_TRUE(app.process().wait_for_out("SELFTEST OK\n", 20));
  app.click(centre_of_stop().x, centre_of_stop().y);
  ASSERT_TRUE(app.process().wait_for_out("stallviz: stopped after ", 20));
  app.close_window();
  const ProcessResult result = app.finish(20);
  EXPECT_EQ(result.exit_code, 0) << result.err;
  EXPECT_NE(result.out.find("final means of the last 60s/300s (exact shares):\n"),
            std::string::npos)
      << result.out;
  EXPECT_GE(count_events(read_lines(csv), "sample"), 1);

  int opens = 0;
  for (const std::string& line : read_lines(trace)) {
    opens += line.find("open") != std::string::npos;
    EXPECT_EQ(line.find("/proc/pressure"), std::string::npos) << line;
    EXPECT_EQ(line.find(".pressure\""), std::string::npos) << line;
  }
  EXPECT_GE(opens, 1);  // the trace saw the program's own opens
  std::remove(trace.c_str());
  std::remove(csv.c_str());
  std::remove(dir.c_str());
}

}  // namespace
