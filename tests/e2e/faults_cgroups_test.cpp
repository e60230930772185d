// SPDX-License-Identifier: MIT
// Cgroups in a hostile setting: "self" inside a cgroup namespace, a watched cgroup removed and
// made again under its name (a service restart), and bursts that come while too few
// descriptors let the watch start.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "pressure/cgroup_lookup.h"
#include "tests/e2e/cgroup_support.h"
#include "tests/e2e/faults_support.h"
#include "tests/support/app_session.h"
#include "tests/support/psi_namespace.h"

namespace {

const char* const watching = "(avg10 some-stall %)\n";

bool command_works(const std::vector<std::string>& argv) {
  ProcessSpec probe;
  probe.argv = argv;
  probe.timeout_seconds = 10;
  return run_process(probe).exit_code == 0;
}

// argv run as a member of `cgroup`, in a cgroup namespace of its own rooted there.
std::vector<std::string> in_namespace_of(const TestCgroup& cgroup,
                                         const std::vector<std::string>& argv) {
  std::vector<std::string> command = {
      "sh", "-c", "echo $$ > \"$0/cgroup.procs\" && exec unshare -C \"$@\"", cgroup.path()};
  command.insert(command.end(), argv.begin(), argv.end());
  return command;
}

// The same, with the namespace's own cgroup2 mount at `mount` in a private mount namespace.
std::vector<std::string> in_namespace_with_mount(const TestCgroup& cgroup, const std::string& mount,
                                                 const std::vector<std::string>& argv) {
  std::vector<std::string> command = {
      "sh", "-c",
      "echo $$ > \"$0/cgroup.procs\" && exec unshare -Cm sh -c "
      "'mount -t cgroup2 none \"$0\" && exec \"$@\"' \"$@\"",
      cgroup.path(), mount};
  command.insert(command.end(), argv.begin(), argv.end());
  return command;
}

class Cgroups : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!cgroup.ready()) GTEST_SKIP() << cgroup.why_not();
  }
  TestCgroup cgroup;
};

}  // namespace

// Inside a cgroup namespace /proc/self/cgroup says "0::/". Under the machine's mount, whose root
// lies above the namespace, that cgroup cannot be named: an error, not the whole machine's
// files. Under the namespace's own mount it is that mount's top.
TEST_F(Cgroups, SelfInsideACgroupNamespaceIsItsCgroupOrRefused) {
  if (!command_works(in_namespace_of(cgroup, {"true"})))
    GTEST_SKIP() << "cannot enter a cgroup namespace here (unshare -C)";
  ProcessSpec refused;
  refused.argv = in_namespace_of(cgroup, program({}));
  refused.set_env = {{"STALLVIZ_CGROUP", "self"}};
  refused.unset_env = {"DISPLAY"};
  const ProcessResult result = run_process(refused);
  EXPECT_EQ(result.exit_code, 2);
  const std::string mount = normal_path(cgroup2_mount_point(file_text("/proc/self/mountinfo")));
  EXPECT_EQ(result.err, "error: STALLVIZ_CGROUP='self': the cgroup / of /proc/self/cgroup lies "
                        "outside what the cgroup2 mount at " +
                            mount + " shows (its root is /.., as seen from a cgroup namespace)\n");
  EXPECT_EQ(result.out, "");

  const std::string own_mount = make_temp_dir("cgroup-ns-mount");
  ProcessSpec mapped;
  mapped.argv = in_namespace_with_mount(cgroup, own_mount, program({}));
  mapped.set_env = {{"STALLVIZ_CGROUP", "self"}};
  ChildProcess child(mapped);
  XClient x;
  const Window window = x.wait_for_window(window_title, 10);
  ASSERT_NE(window, 0u) << child.err();
  ASSERT_TRUE(child.wait_for_out(watching, 5)) << child.out() << child.err();
  const Point selftest = centre_of_selftest();
  xdotool({"mousemove", "--window", std::to_string(window), std::to_string(selftest.x),
           std::to_string(selftest.y), "click", "1"});
  EXPECT_TRUE(child.wait_for_out("read from " + own_mount + "/cpu.pressure", 5)) << child.out();
  x.send_close_request(window);
  EXPECT_EQ(child.wait(10).exit_code, 0);
  rmdir(own_mount.c_str());
}

// The watched cgroup goes and a new one comes under its name: the watch stops as for a removed
// cgroup (its kept files fail with ENODEV) instead of going on in the same history, the
// trigger says once that it stopped, and Refresh starts a new watch on the new cgroup with the
// trigger armed on it again.
TEST_F(Cgroups, MadeAgainUnderItsNameIsANewWatchAfterRefresh) {
  cgroup.start_spinners(3);
  const std::string burst = "trigger: cpu some 100000/2000000 at ";
  AppSession app({}, "",
                 {{"STALLVIZ_CGROUP", cgroup.path()}, {"STALLVIZ_TRIGGER", "cpu some 100000 2000000"}});
  ASSERT_TRUE(app.wait_for_window()) << app.process().err();
  // On a machine crowded by other tests the first report has come later than 15 s; the
  // program's standard output says how far the watch had come when none arrives.
  ASSERT_TRUE(app.process().wait_for_err(burst, 30))
      << app.process().err() << "\nstandard output:\n" << app.process().out();
  const std::string dir = cgroup.path();
  ASSERT_TRUE(cgroup.remove());
  ASSERT_TRUE(cgroup.make_again());
  cgroup.start_spinners(3);
  EXPECT_TRUE(app.process().wait_for_out("stallviz: lost " + dir + "; stopping\n", 6))
      << app.process().out();
  const std::string stopped =
      "stallviz: trigger cpu some 100000/2000000 stopped: its pressure file went away\n";
  EXPECT_TRUE(app.process().wait_for_err(stopped, 5)) << app.process().err();

  const std::size_t output_before = app.process().out().size();
  const std::size_t errors_before = app.process().err().size();
  const Point refresh = centre_of_refresh();
  app.click(refresh.x, refresh.y);
  const std::string new_watch = std::string(watching) + "    2.0 ";
  bool sampled_again = false;
  bool burst_again = false;
  for (int i = 0; i < 120 && !(sampled_again && burst_again); ++i) {
    app.process().pump(0.25);
    sampled_again = app.process().out().find(new_watch, output_before) != std::string::npos;
    burst_again = app.process().err().find(burst, errors_before) != std::string::npos;
  }
  EXPECT_TRUE(sampled_again) << "no new watch: " << app.process().out();
  EXPECT_TRUE(burst_again) << "the trigger was not armed again: " << app.process().err();
  app.close_window();
  const ProcessResult result = app.finish();
  EXPECT_EQ(result.exit_code, 0);
  EXPECT_EQ(count_of(result.err, stopped), 1u) << result.err;
  EXPECT_EQ(result.err.find("not armed"), std::string::npos) << result.err;
}

// With descriptors for the trigger but none left for the watch's files, the watch does not
// start: that is said (EMFILE), and a burst is printed without a time, never timed from boot.
// Where the watch does start, bursts are timed from its start.
TEST_F(Cgroups, BurstsAreTimedOnlyAgainstAWatchThatStarted) {
  if (*descriptor_limits_unusable()) GTEST_SKIP() << descriptor_limits_unusable();
  cgroup.start_spinners(3);
  const std::string trigger = "trigger: cpu some 100000/2000000";
  int untimed_runs = 0;
  for (int limit : {6, 7, 12}) {
    SCOPED_TRACE("at most " + std::to_string(limit) + " descriptors");
    AppSession app({}, "",
                   {{"STALLVIZ_CGROUP", cgroup.path()},
                    {"STALLVIZ_TRIGGER", "cpu some 100000 2000000"}},
                   [limit](const std::vector<std::string>& argv) {
                     std::vector<std::string> command = {"prlimit",
                                                         "--nofile=" + std::to_string(limit)};
                     command.insert(command.end(), argv.begin(), argv.end());
                     return command;
                   });
    if (!app.wait_for_window(5)) {
      EXPECT_EQ(app.finish(5).err, "stallviz: cannot open display\n");
      continue;
    }
    app.process().wait_for_err(trigger + (app.process().out().empty() ? "\n" : " at "), 8);
    app.close_window();
    const ProcessResult result = app.finish();
    EXPECT_EQ(result.exit_code, 0);
    EXPECT_EQ(result.out.find("is not available on this system"), std::string::npos);
    const bool started = result.out.find(watching) != std::string::npos;
    const std::string shortage =
        "stallviz: cannot open the pressure files in " + cgroup.path() + ": Too many open files\n";
    if (!started) {
      EXPECT_NE(result.err.find(shortage), std::string::npos) << result.err;
    }
    for (const std::string& line : lines_of(result.err)) {
      if (line.compare(0, trigger.size(), trigger) != 0) continue;
      if (!started) {
        EXPECT_EQ(line, trigger);
        ++untimed_runs;
        continue;
      }
      double t = -1;
      EXPECT_EQ(std::sscanf(line.c_str() + trigger.size(), " at %lfs", &t), 1) << line;
      EXPECT_LT(t, 30) << line;
    }
  }
  EXPECT_GT(untimed_runs, 0) << "no run had its trigger armed but its watch not started";
}
