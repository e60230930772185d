// SPDX-License-Identifier: MIT
// Without a server to read, the program opens no socket but its connection to the X server:
// every socket and connect call of a whole run, followed by strace, is the X connection's.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "tests/support/app_session.h"
#include "tests/support/psi_namespace.h"

namespace {

std::vector<std::string> lines_of(const std::string& path) {
  std::vector<std::string> lines;
  std::ifstream file(path);
  for (std::string line; std::getline(file, line);) lines.push_back(line);
  return lines;
}

bool strace_can_follow_children() {
  return run_process({{"strace", "-f", "-qq", "-e", "trace=none", "true"}, {}, {}, 20}).exit_code ==
         0;
}

TEST(Sockets, ARunWithoutAServerConnectsOnlyToTheXServer) {
  if (!strace_can_follow_children())
    GTEST_SKIP() << "strace cannot trace here (not installed, or ptrace is not allowed)";
  const std::string dir = make_temp_dir("sockets");
  const std::string trace = dir + "/trace";
  // LeakSanitizer cannot run under ptrace; the sanitizer build keeps the rest of its checks.
  AppSession app({}, "", {{"ASAN_OPTIONS", "detect_leaks=0"}},
                 [&](const std::vector<std::string>& argv) {
                   std::vector<std::string> traced = {
                       "strace", "-f", "-qq", "-e", "trace=socket,connect", "-o", trace};
                   traced.insert(traced.end(), argv.begin(), argv.end());
                   return traced;
                 });
  ASSERT_TRUE(app.wait_for_window(30)) << app.process().err();
  app.click(centre_of_selftest().x, centre_of_selftest().y);
  app.click(centre_of_refresh().x, centre_of_refresh().y);
  ASSERT_TRUE(app.process().wait_for_out("\n", 10));
  app.process().pump(2.5);  // a live tick or more
  app.close_window();
  const ProcessResult result = app.finish(20);
  EXPECT_EQ(result.exit_code, 0) << result.err;

  // strace writes "PID socket(AF_UNIX, ...) = 3" and
  // "PID connect(3, {sa_family=AF_UNIX, sun_path=@"/tmp/.X11-unix/X99"}, 110) = 0".
  int sockets = 0;
  int connects = 0;
  for (const std::string& line : lines_of(trace)) {
    if (line.find(" socket(") != std::string::npos) {
      ++sockets;
      EXPECT_NE(line.find(" socket(AF_UNIX,"), std::string::npos) << line;
    } else if (line.find(" connect(") != std::string::npos) {
      ++connects;
      EXPECT_NE(line.find("{sa_family=AF_UNIX, sun_path="), std::string::npos) << line;
      EXPECT_NE(line.find("\"/tmp/.X11-unix/X"), std::string::npos) << line;
    }
  }
  EXPECT_GE(sockets, 1);  // the trace saw the X connection made
  EXPECT_GE(connects, 1);
  std::remove(trace.c_str());
  std::remove(dir.c_str());
}

}  // namespace
