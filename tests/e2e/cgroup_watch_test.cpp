// SPDX-License-Identifier: MIT
// The real program watching one cgroup: values that cannot be used stop it before any window
// opens, a busy cgroup's pressure is what it logs (an idle one beside it logs none while the
// machine's file shows the load), "self" is its own cgroup, and a cgroup removed while watched
// takes the lost-pressure path with the program running on.
#include <gtest/gtest.h>

#include "pressure/cgroup_lookup.h"
#include "tests/e2e/cgroup_support.h"
#include "tests/e2e/faults_support.h"
#include "tests/support/app_session.h"
#include "tests/support/psi_namespace.h"

namespace {

const char* const watching = "(avg10 some-stall %)\n";

std::vector<double> cpu_samples(const std::string& out) {
  std::vector<double> values;
  for (const std::string& line : lines_of(out))
    if (cpu_of_sample_line(line) >= 0) values.push_back(cpu_of_sample_line(line));
  return values;
}

// Reads the program's output until it has logged `count` samples.
bool wait_for_samples(ChildProcess& child, std::size_t count, double timeout_seconds) {
  for (double waited = 0; waited < timeout_seconds; waited += 0.25) {
    if (cpu_samples(child.out()).size() >= count) return true;
    child.pump(0.25);
  }
  return cpu_samples(child.out()).size() >= count;
}

std::string mountinfo() { return file_text("/proc/self/mountinfo"); }

// The program with the cgroup2 mount taken away in a private mount namespace; empty where
// that is not allowed.
std::vector<std::string> without_cgroup2_mount() {
  const std::string mount = cgroup2_mount_point(mountinfo());
  const std::vector<std::string> prefix = {
      "unshare", "-m", "sh", "-c", "umount -l \"$0\" && exec \"$@\"", mount};
  ProcessSpec probe;
  probe.argv = prefix;
  probe.argv.push_back("true");
  if (mount.empty() || run_process(probe).exit_code != 0) return {};
  std::vector<std::string> argv = prefix;
  argv.push_back(stallviz_binary());
  return argv;
}

class CgroupWatch : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!busy.ready()) GTEST_SKIP() << busy.why_not();
  }
  TestCgroup busy;
};

}  // namespace

TEST_F(CgroupWatch, UnusableValuesStopTheProgramBeforeAnyWindow) {
  TestCgroup no_pressure;
  ASSERT_TRUE(no_pressure.ready()) << no_pressure.why_not();
  ASSERT_TRUE(no_pressure.write("cgroup.pressure", "0"));
  const std::string mount = cgroup2_mount_point(mountinfo());
  struct Case {
    std::vector<std::string> argv;
    std::string cgroup;
    std::string trigger;
    std::string error;
  } cases[] = {
      {program({}), "/tmp", "",
       "error: STALLVIZ_CGROUP='/tmp': /tmp is not a cgroup v2 directory (not on a cgroup2 file "
       "system)\n"},
      {program({}), "stallviz-no-such-cgroup", "",
       "error: STALLVIZ_CGROUP='stallviz-no-such-cgroup': " + mount +
           "/stallviz-no-such-cgroup is not a cgroup v2 directory (No such file or directory)\n"},
      {program({}), busy.name() + "/cgroup.procs", "",
       "error: STALLVIZ_CGROUP='" + busy.name() + "/cgroup.procs': " + busy.path() +
           "/cgroup.procs is not a cgroup v2 directory (not a directory)\n"},
      {program({}), "../../etc", "",
       "error: STALLVIZ_CGROUP='../../etc': the path leaves the cgroup2 mount at " + mount + "\n"},
      {program({}), no_pressure.name(), "",
       "error: STALLVIZ_CGROUP='" + no_pressure.name() +
           "': no pressure files (cpu.pressure, memory.pressure, io.pressure) in " +
           no_pressure.path() + "\n"},
      {program({}), "", "memory some 500000",
       "error: STALLVIZ_TRIGGER: 'memory some 500000': expected RESOURCE some|full STALL_US "
       "WINDOW_US\n"},
      {without_cgroup2_mount(), "self", "",
       "error: STALLVIZ_CGROUP='self': no cgroup2 file system is mounted\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.error);
    if (c.argv.empty()) {
      std::printf("skipped: cannot take the cgroup2 mount away in a private mount namespace\n");
      continue;
    }
    ProcessSpec invocation;
    invocation.argv = c.argv;
    invocation.set_env = {{"STALLVIZ_CGROUP", c.cgroup}, {"STALLVIZ_TRIGGER", c.trigger}};
    invocation.unset_env = {"DISPLAY"};  // reaching for a display would end in status 1
    ProcessResult result = run_process(invocation);
    EXPECT_EQ(result.exit_code, 2);
    EXPECT_EQ(result.err, c.error);
    EXPECT_EQ(result.out, "");
  }
}

TEST_F(CgroupWatch, LogsTheCgroupsOwnPressureNotTheMachines) {
  TestCgroup idle;
  ASSERT_TRUE(idle.ready()) << idle.why_not();
  busy.start_spinners(3);
  const std::string log_dir = make_temp_dir("cgroup-log");
  const std::string log = log_dir + "/log.csv";
  AppSession busy_app({"--logging", log, "--interval", "1"}, "",
                      {{"STALLVIZ_CGROUP", busy.name()}});
  ASSERT_TRUE(busy_app.wait_for_window()) << busy_app.process().err();
  Point selftest = centre_of_selftest();
  busy_app.click(selftest.x, selftest.y);
  const std::string& dir = busy.path();
  EXPECT_TRUE(busy_app.process().wait_for_out(
      "read from " + dir + "/cpu.pressure, " + dir + "/memory.pressure, " + dir + "/io.pressure\n",
      5))
      << busy_app.process().out();
  // Started once the first window is found: both windows bear the same title.
  AppSession idle_app({}, "", {{"STALLVIZ_CGROUP", idle.path()}});
  ASSERT_TRUE(wait_for_samples(busy_app.process(), 3, 15)) << busy_app.process().out();
  ASSERT_TRUE(wait_for_samples(idle_app.process(), 3, 15)) << idle_app.process().out();
  const double machine = machine_cpu_some_avg10();

  EXPECT_GT(cpu_samples(busy_app.process().out()).back(), 5.0) << busy_app.process().out();
  for (double cpu : cpu_samples(idle_app.process().out())) EXPECT_EQ(cpu, 0.0);
  EXPECT_GT(machine, 0.0);  // the load the idle cgroup does not show
  busy_app.close_window();
  EXPECT_EQ(busy_app.finish().exit_code, 0);
  std::vector<std::string> rows = read_lines(log);
  ASSERT_GE(rows.size(), 4u);  // header, start row, samples, shutdown
  double logged_cpu = -1;
  std::sscanf(without_timestamp(rows[rows.size() - 2]).c_str(), "stallviz,sample,%lf", &logged_cpu);
  EXPECT_GT(logged_cpu, 5.0) << rows[rows.size() - 2];
  std::remove(log.c_str());
  rmdir(log_dir.c_str());
}

// The cgroup's one busy process shares its CPU with one outside it, so it waits half of the
// time: the exact share says so from its second sample on, while avg10, which takes it in over
// ten seconds, is still below 30%.
TEST_F(CgroupWatch, ExactShareReadsHalfWhileAvg10StillLags) {
  double idle = 0;
  const std::size_t cpu = quietest_allowed_cpu(1.0, &idle);
  // The half holds only where the two spinners have a processor to themselves.
  if (idle < 0.9)
    GTEST_SKIP() << "no processor here was idle 90% of a second (best " << idle << ")";
  Spinner outside(cpu);
  busy.start_spinners(1, cpu);
  AppSession app(
      {}, "",
      {{"STALLVIZ_CGROUP", busy.name()}, {"STALLVIZ_SERIES", "cpu some exact; cpu some avg10"}});
  ASSERT_TRUE(app.wait_for_window()) << app.process().err();
  struct Sample {
    double exact;
    double avg10;
  };
  auto samples = [&] {
    std::vector<Sample> found;
    for (const std::string& line : lines_of(app.process().out())) {
      double t = 0;
      Sample sample{};
      if (std::sscanf(line.c_str(), "%lf %lf%% %lf%%", &t, &sample.exact, &sample.avg10) == 3)
        found.push_back(sample);
    }
    return found;
  };
  for (int waited = 0; waited < 60 && samples().size() < 3; ++waited) app.process().pump(0.25);
  const std::vector<Sample> seen = samples();
  ASSERT_GE(seen.size(), 3u) << app.process().out();
  for (std::size_t i = 1; i < 3; ++i) {
    EXPECT_GE(seen[i].exact, 45.0) << "sample " << i + 1 << "\n" << app.process().out();
    EXPECT_LE(seen[i].exact, 55.0) << "sample " << i + 1 << "\n" << app.process().out();
    EXPECT_LT(seen[i].avg10, 30.0) << "sample " << i + 1 << "\n" << app.process().out();
  }
  app.close_window();
  EXPECT_EQ(app.finish().exit_code, 0);
}

TEST_F(CgroupWatch, SelfIsTheProgramsOwnCgroup) {
  ProcessSpec invocation;
  invocation.argv = {"sh", "-c", "echo $$ > \"$0/cgroup.procs\" && exec \"$@\"", busy.path(),
                     stallviz_binary()};
  invocation.set_env = {{"STALLVIZ_CGROUP", "self"}};
  ChildProcess child(invocation);
  XClient x;
  const Window window = x.wait_for_window(window_title, 10);
  ASSERT_NE(window, 0u) << child.err();
  ASSERT_TRUE(child.wait_for_out(watching, 5)) << child.out();
  Point selftest = centre_of_selftest();
  xdotool({"mousemove", "--window", std::to_string(window), std::to_string(selftest.x),
           std::to_string(selftest.y), "click", "1"});
  EXPECT_TRUE(child.wait_for_out("read from " + busy.path() + "/cpu.pressure", 5)) << child.out();
  x.send_close_request(window);
  EXPECT_EQ(child.wait(10).exit_code, 0);
}

TEST_F(CgroupWatch, RemovedWhileWatchedStopsTheWatchAndTheProgramRunsOn) {
  AppSession app({}, "",
                 {{"STALLVIZ_CGROUP", busy.path()},
                  {"STALLVIZ_TRIGGER", "cpu some 500000 2000000; io some 500000 2000000"}});
  ASSERT_TRUE(app.wait_for_window()) << app.process().err();
  ASSERT_TRUE(wait_for_samples(app.process(), 1, 6)) << app.process().out();
  const std::string dir = busy.path();
  ASSERT_TRUE(busy.remove());
  EXPECT_TRUE(app.process().wait_for_out("stallviz: lost " + dir + "; stopping\n", 6))
      << app.process().out();
  app.process().pump(2.5);  // a removed cgroup's descriptors would report on every poll
  const std::string err = app.process().err();
  EXPECT_EQ(count_of(err,
                     "stallviz: trigger cpu some 500000/2000000 stopped: its pressure file "
                     "went away\n"),
            1u)
      << err;
  EXPECT_EQ(count_of(err,
                     "stallviz: trigger io some 500000/2000000 stopped: its pressure file "
                     "went away\n"),
            1u)
      << err;
  Point selftest = centre_of_selftest();
  app.click(selftest.x, selftest.y);
  EXPECT_TRUE(app.process().wait_for_out("cpu     " + dir + "/cpu.pressure not available\n", 5))
      << app.process().out();
  app.close_window();
  EXPECT_EQ(app.finish().exit_code, 0);
}
