// SPDX-License-Identifier: MIT
// The cgroup ranking on the real kernel (as root, with cgroup v2): below a test cgroup, the
// child whose busy processes stall each other on one core ranks first with the share its own
// totals give, its row goes when it is removed, another row chosen is what the main window
// logs from then on; and a thousand cgroups made and removed over and over leave the program's
// descriptors and memory where they were.
#include <gtest/gtest.h>

#include <dirent.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "tests/e2e/cgroup_support.h"
#include "tests/e2e/ranking_support.h"
#include "tests/support/app_session.h"

namespace {

#ifdef __SANITIZE_ADDRESS__
constexpr bool resident_size_counts = false;  // freed memory waits in its quarantine here
#else
constexpr bool resident_size_counts = true;
#endif

const char* const watch_header = "(avg10 some-stall %)\n";

double now_seconds() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

// The cgroup's "some" cpu total in microseconds; -1 when unreadable.
double cpu_some_total(const TestCgroup& cgroup) {
  unsigned long long total = 0;
  const std::string text = file_text(cgroup.path() + "/cpu.pressure");
  if (std::sscanf(text.c_str(), "some avg10=%*f avg60=%*f avg300=%*f total=%llu", &total) != 1)
    return -1;
  return static_cast<double>(total);
}

// A cell "12.34%" as a number; NaN for anything else.
double share_of(const std::string& cell) {
  double value = NAN;
  std::sscanf(cell.c_str(), "%lf%%", &value);
  return value;
}

int open_descriptors(pid_t pid) {
  int count = 0;
  DIR* dir = opendir(("/proc/" + std::to_string(pid) + "/fd").c_str());
  if (!dir) return -1;
  while (const dirent* entry = readdir(dir)) count += entry->d_name[0] != '.';
  closedir(dir);
  return count;
}

double resident_kb(pid_t pid) {
  double kb = -1;
  for (const std::string& line : lines_of(file_text("/proc/" + std::to_string(pid) + "/status")))
    if (std::sscanf(line.c_str(), "VmRSS: %lf kB", &kb) == 1) break;
  return kb;
}

// The program ranking the cgroups below `parent`, with both its windows up.
class RankedApp {
 public:
  explicit RankedApp(const TestCgroup& parent)
      : app_({}, "", {{"STALLVIZ_CGROUP", parent.name()}, {"STALLVIZ_CGROUPS", "top"}}) {}
  bool ready() {
    if (!app_.wait_for_window()) return false;
    ranking_ = app_.x().wait_for_window(ranking_title, 10);
    return ranking_ != 0;
  }
  AppSession& app() { return app_; }
  Window ranking() const { return ranking_; }

 private:
  AppSession app_;
  Window ranking_ = 0;
};

class CgroupRanking : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!parent.ready()) GTEST_SKIP() << parent.why_not();
  }
  TestCgroup parent;
};

}  // namespace

TEST_F(CgroupRanking, BusiestChildRanksFirstGoesWhenRemovedAndAnotherIsWatched) {
  // The names sort in this order, so that ties keep it too.
  TestCgroup busy(parent, "a-busy");
  TestCgroup rival(parent, "b-rival");
  TestCgroup idle(parent, "c-idle");
  ASSERT_TRUE(busy.ready() && rival.ready() && idle.ready()) << busy.why_not();
  const std::size_t cpu = quietest_allowed_cpu();
  busy.start_spinners(3, cpu);
  rival.start_spinners(1, cpu);  // on the same core: it competes from outside the busy cgroup
  RankedApp ranked(parent);
  ASSERT_TRUE(ranked.ready()) << ranked.app().process().err();
  AppSession& app = ranked.app();
  const double total_before = cpu_some_total(busy);
  const double time_before = now_seconds();
  ASSERT_TRUE(wait_for_ticks(app, 2)) << app.process().out();
  const double own_share =
      100 * (cpu_some_total(busy) - total_before) / ((now_seconds() - time_before) * 1e6);

  std::vector<ReportRow> rows = run_selftest_report(app);
  ASSERT_EQ(paths_of(rows),
            "(whole machine) " + busy.name() + " " + rival.name() + " " + idle.name() + " ")
      << app.process().out();
  ASSERT_EQ(rows[1].cells.size(), 5u);
  EXPECT_NEAR(share_of(rows[1].cells[0]), own_share, 10) << rows[1].cells[0];
  const std::string gone = busy.name();
  ASSERT_TRUE(busy.remove());
  ASSERT_TRUE(wait_for_ticks(app, 1));
  rows = run_selftest_report(app);
  EXPECT_EQ(paths_of(rows), "(whole machine) " + rival.name() + " " + idle.name() + " ");

  const std::size_t watches = count_of(app.process().out(), watch_header);
  click_window(ranked.ranking(), ranking_row_centre(1), 2);
  ASSERT_TRUE(wait_for_count(app.process(), watch_header, watches + 1, 5)) << app.process().out();
  ASSERT_TRUE(wait_for_ticks(app, 1));
  run_selftest_report(app);
  EXPECT_NE(app.process().out().find("read from " + rival.path() + "/cpu.pressure, "),
            std::string::npos)
      << app.process().out();
  EXPECT_EQ(app.process().err(), "");
  app.close_window();
  EXPECT_EQ(app.finish().exit_code, 0);
}

TEST_F(CgroupRanking, ThousandCgroupsComeAndGoAndNothingIsLeftBehind) {
  // A few seconds show it; STALLVIZ_TEST_SOAK_SECONDS runs it longer.
  const char* soak = std::getenv("STALLVIZ_TEST_SOAK_SECONDS");
  const double seconds = soak ? std::atof(soak) : 6;
  RankedApp ranked(parent);
  ASSERT_TRUE(ranked.ready()) << ranked.app().process().err();
  AppSession& app = ranked.app();
  auto make_all = [&] {
    for (int i = 0; i < 1000; ++i) mkdir((parent.path() + "/c" + std::to_string(i)).c_str(), 0755);
  };
  auto remove_all = [&] {
    for (int i = 0; i < 1000; ++i) rmdir((parent.path() + "/c" + std::to_string(i)).c_str());
  };
  // One round first, read on a tick: what is kept for a thousand rows is there from then on.
  make_all();
  ASSERT_TRUE(wait_for_ticks(app, 1));
  remove_all();
  ASSERT_TRUE(wait_for_ticks(app, 1));
  const pid_t pid = app.process().pid();
  const int descriptors = open_descriptors(pid);
  const double resident = resident_kb(pid);

  int rounds = 0;
  for (const double end = now_seconds() + seconds; now_seconds() < end; ++rounds) {
    make_all();
    app.process().pump(0.3);  // a tick may come while they are there
    remove_all();
  }
  ASSERT_TRUE(wait_for_ticks(app, 2));
  EXPECT_EQ(open_descriptors(pid), descriptors);
  if (resident_size_counts) {
    EXPECT_NEAR(resident_kb(pid), resident, 1024) << rounds << " rounds";
  }
  EXPECT_EQ(app.process().err(), "");
  app.close_window();
  EXPECT_EQ(app.finish().exit_code, 0);
}
