// SPDX-License-Identifier: MIT
// The cgroup ranking's window of the real program, on a fixture tree bound over the cgroup2
// mount in a private mount namespace (the machine's files are a fixture too), so that every
// share is known: a total that grows three times as fast as time is held at 100%, one that
// stands still is 0%. Header clicks sort, the selection follows its cgroup through a re-sort,
// Return and a double click have the main window watch the row's cgroup, "(whole machine)"
// brings it back, an exposure is answered from the window's own frame, and closing the window
// leaves the main one running. Unusable values stop the program before any window opens.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "pressure/cgroup_lookup.h"
#include "tests/e2e/cgroup_support.h"
#include "tests/e2e/ranking_support.h"
#include "tests/support/app_session.h"
#include "tests/support/psi_namespace.h"

namespace {

const char* const watch_header = "(avg10 some-stall %)\n";
const char* const resources[] = {"cpu", "memory", "io"};

std::string cgroup2_mount() { return cgroup2_mount_point(file_text("/proc/self/mountinfo")); }

// Cgroup directories whose "some" totals the test moves on, ten times a second, each file
// replaced whole so that the program never reads half of one.
class FixtureCgroups {
 public:
  explicit FixtureCgroups(const std::vector<std::string>& names) : root_(make_temp_dir("tree")) {
    chmod(root_.c_str(), 0755);
    for (const std::string& name : names) {
      mkdir((root_ + "/" + name).c_str(), 0755);
      write(name, "cgroup.events", "populated 1\nfrozen 0\n");
      for (const char* resource : resources) totals_[name][resource] = 0;
    }
    write_all();
    writer_ = std::thread([this] { keep_writing(); });
  }
  ~FixtureCgroups() {
    running_ = false;
    writer_.join();
    std::filesystem::remove_all(root_);
  }
  const std::string& root() const { return root_; }

  // The resource's "some" total grows from now on three times as fast as time, or stands.
  void grow(const std::string& name, const std::string& resource, bool grows) {
    std::lock_guard<std::mutex> lock(mutex_);
    growing_[name + "/" + resource] = grows;
  }

 private:
  void write(const std::string& name, const std::string& file, const std::string& text) {
    const std::string path = root_ + "/" + name + "/" + file;
    std::ofstream(path + ".new") << text;
    std::rename((path + ".new").c_str(), path.c_str());
  }
  void write_all() {
    for (const auto& [name, totals] : totals_)
      for (const auto& [resource, total] : totals)
        write(name, std::string(resource) + ".pressure",
              "some avg10=0.00 avg60=0.00 avg300=0.00 total=" +
                  std::to_string(static_cast<unsigned long long>(total)) +
                  "\nfull avg10=0.00 avg60=0.00 avg300=0.00 total=0\n");
  }
  void keep_writing() {
    const auto step = std::chrono::milliseconds(100);
    while (running_) {
      std::this_thread::sleep_for(step);
      std::lock_guard<std::mutex> lock(mutex_);
      for (auto& [name, totals] : totals_)
        for (auto& [resource, total] : totals)
          if (growing_[name + "/" + resource]) total += 3 * 100000.0;
      write_all();
    }
  }

  std::string root_;
  std::map<std::string, std::map<std::string, double>> totals_;
  std::map<std::string, bool> growing_;
  std::mutex mutex_;
  std::atomic<bool> running_{true};
  std::thread writer_;
};

// The program's command run with the fixture tree bound over the cgroup2 mount.
AppSession::Wrapper over_mount(const std::string& tree, const std::string& mount) {
  return [tree, mount](const std::vector<std::string>& argv) {
    std::vector<std::string> command = {
        "sh", "-c", "mount --bind \"$0\" \"$1\" && shift && exec \"$@\"", tree, mount};
    command.insert(command.end(), argv.begin(), argv.end());
    return command;
  };
}

bool can_bind_over(const std::string& tree, const std::string& mount, std::string& why) {
  std::ofstream(tree + "/probe") << "probe\n";
  PsiFixture psi;
  ProcessSpec probe;
  probe.argv = with_psi_directory(psi.path(), over_mount(tree, mount)({"cat", mount + "/probe"}));
  const ProcessResult result = run_process(probe);
  std::remove((tree + "/probe").c_str());
  why = "cannot bind a fixture tree over " + mount + " in a private mount namespace: " + result.err;
  return result.exit_code == 0 && result.out == "probe\n";
}

// The selftest blocks' lines naming the files they read, in order.
std::vector<std::string> files_read(const std::string& out) {
  std::vector<std::string> found;
  for (const std::string& line : lines_of(out))
    if (line.rfind("read from ", 0) == 0 || line == "stallviz --selftest") found.push_back(line);
  return found;
}

std::string last_files_read(const std::string& out) {
  const std::vector<std::string> lines = files_read(out);
  if (lines.empty() || lines.back() == "stallviz --selftest") return "(none)";
  return lines.back();
}

// Whether row `row` of the ranking's list shows the selection's colour at its right end.
bool row_selected(XClient& x, Window window, int row) {
  const std::uint32_t pixel = x.pixel(window, 826, ranking_row_centre(row).y);
  return red_of(pixel) == 180 && green_of(pixel) == 205 && blue_of(pixel) == 240;
}

class RankingWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    if (mount.empty()) GTEST_SKIP() << "no cgroup2 file system is mounted to bind a tree over";
    std::string why;
    if (!psi_namespace_available(&why)) GTEST_SKIP() << why;
    if (!can_bind_over(tree.root(), mount, why)) GTEST_SKIP() << why;
    psi.write_typical();
  }
  const std::string mount = cgroup2_mount();
  FixtureCgroups tree{{"alpha", "beta", "gamma"}};
  PsiFixture psi;
};

}  // namespace

TEST_F(RankingWindow, SortsFollowsTheSelectionAndSwitchesTheMainWindow) {
  tree.grow("alpha", "cpu", true);
  tree.grow("gamma", "memory", true);
  AppSession app({}, psi.path(), {{"STALLVIZ_CGROUPS", "top"}}, over_mount(tree.root(), mount));
  ASSERT_TRUE(app.wait_for_window()) << app.process().err();
  const Window ranking = app.x().wait_for_window(ranking_title, 10);
  ASSERT_NE(ranking, 0u);
  ASSERT_TRUE(wait_for_ticks(app, 2));
  // alpha and gamma both show 100% somewhere: the path decides between them.
  EXPECT_EQ(paths_of(run_selftest_report(app)), "(whole machine) alpha gamma beta ");
  click_window(ranking, ranking_header_centre(2));  // MEM some, largest first
  EXPECT_EQ(paths_of(run_selftest_report(app)), "(whole machine) gamma alpha beta ");
  click_window(ranking, ranking_header_centre(2));  // and the other way
  EXPECT_EQ(paths_of(run_selftest_report(app)), "(whole machine) alpha beta gamma ");
  click_window(ranking, ranking_header_centre(1));  // CPU some
  const std::vector<ReportRow> by_cpu = run_selftest_report(app);
  ASSERT_EQ(paths_of(by_cpu), "(whole machine) alpha beta gamma ");
  EXPECT_EQ(by_cpu[1].cells[0], "100.00%");
  EXPECT_EQ(by_cpu[3].cells[0], "0.00%");

  click_window(ranking, ranking_row_centre(3));  // gamma
  run_selftest_report(app);                      // the click has been taken in
  EXPECT_TRUE(row_selected(app.x(), ranking, 3));
  tree.grow("alpha", "cpu", false);
  tree.grow("gamma", "cpu", true);
  ASSERT_TRUE(wait_for_ticks(app, 2));
  EXPECT_EQ(paths_of(run_selftest_report(app)), "(whole machine) gamma alpha beta ");
  EXPECT_TRUE(row_selected(app.x(), ranking, 1));
  EXPECT_FALSE(row_selected(app.x(), ranking, 3));

  std::size_t watches = count_of(app.process().out(), watch_header);
  press_key(ranking, "Return");
  ASSERT_TRUE(wait_for_count(app.process(), watch_header, ++watches, 5)) << app.process().out();
  run_selftest_report(app);
  EXPECT_EQ(last_files_read(app.process().out()), "read from " + mount + "/gamma/cpu.pressure, " +
                                                      mount + "/gamma/memory.pressure, " + mount +
                                                      "/gamma/io.pressure");

  press_key(ranking, "Up");  // to "(whole machine)"
  press_key(ranking, "Return");
  ASSERT_TRUE(wait_for_count(app.process(), watch_header, ++watches, 5)) << app.process().out();
  run_selftest_report(app);
  EXPECT_EQ(last_files_read(app.process().out()), "(none)");  // /proc/pressure goes unnamed

  click_window(ranking, ranking_row_centre(3), 2);  // beta, by a double click
  ASSERT_TRUE(wait_for_count(app.process(), watch_header, ++watches, 5)) << app.process().out();
  run_selftest_report(app);
  EXPECT_EQ(last_files_read(app.process().out()).rfind("read from " + mount + "/beta/", 0), 0u);
  EXPECT_EQ(app.process().err(), "");
  app.close_window();
  EXPECT_EQ(app.finish().exit_code, 0);
}

TEST_F(RankingWindow, NoRowMovesWhileTheButtonIsDown) {
  tree.grow("alpha", "cpu", true);
  AppSession app({}, psi.path(), {{"STALLVIZ_CGROUPS", "top"}}, over_mount(tree.root(), mount));
  ASSERT_TRUE(app.wait_for_window()) << app.process().err();
  const Window ranking = app.x().wait_for_window(ranking_title, 10);
  ASSERT_NE(ranking, 0u);
  ASSERT_TRUE(wait_for_ticks(app, 1));
  ASSERT_EQ(paths_of(run_selftest_report(app)), "(whole machine) alpha beta gamma ");
  const Point beta = ranking_row_centre(2);
  xdotool({"mousemove", "--window", std::to_string(ranking), std::to_string(beta.x),
           std::to_string(beta.y), "mousedown", "1"});
  app.process().pump(0.3);
  const std::vector<std::uint32_t> held = app.x().pixels(ranking, 0, 0, 840, 440);
  tree.grow("alpha", "cpu", false);
  tree.grow("gamma", "cpu", true);
  ASSERT_TRUE(wait_for_ticks(app, 2));  // gamma would now come first
  EXPECT_EQ(app.x().pixels(ranking, 0, 0, 840, 440), held);
  xdotool({"mouseup", "1"});
  EXPECT_EQ(paths_of(run_selftest_report(app)), "(whole machine) gamma alpha beta ");
  EXPECT_TRUE(row_selected(app.x(), ranking, 3));  // beta, where it went
  app.close_window();
  EXPECT_EQ(app.finish().exit_code, 0);
}

TEST_F(RankingWindow, AnswersExposeFromItsFrameAndClosesAlone) {
  AppSession app({}, psi.path(), {{"STALLVIZ_CGROUPS", "top"}}, over_mount(tree.root(), mount));
  ASSERT_TRUE(app.wait_for_window()) << app.process().err();
  const Window ranking = app.x().wait_for_window(ranking_title, 10);
  ASSERT_NE(ranking, 0u);
  ASSERT_TRUE(wait_for_ticks(app, 1));  // its cells filled; nothing changes after that
  run_selftest_report(app);
  const Point header = ranking_header_centre(0);
  const std::vector<std::uint32_t> shown = app.x().pixels(ranking, 0, 0, 840, 440);
  ASSERT_FALSE(shown.empty());
  Display* d = app.x().display();
  XClearArea(d, ranking, 0, 0, 0, 0, False);
  XSync(d, False);
  const std::size_t in_header = static_cast<std::size_t>(header.y * 840 + header.x + 100);
  EXPECT_NE(app.x().pixel(ranking, header.x + 100, header.y), shown[in_header]);
  XEvent expose{};
  expose.xexpose.type = Expose;
  expose.xexpose.window = ranking;
  expose.xexpose.width = 840;
  expose.xexpose.height = 440;
  XSendEvent(d, ranking, False, ExposureMask, &expose);
  XSync(d, False);
  app.process().pump(0.5);
  EXPECT_EQ(app.x().pixels(ranking, 0, 0, 840, 440), shown);

  app.x().send_close_request(ranking);
  EXPECT_TRUE(app.x().wait_until_gone(ranking_title, 5));
  ASSERT_TRUE(wait_for_ticks(app, 1));  // the main window watches on
  const std::size_t selftests = count_of(app.process().out(), "SELFTEST OK\n");
  const Point selftest = centre_of_selftest();
  app.click(selftest.x, selftest.y);
  ASSERT_TRUE(wait_for_count(app.process(), "SELFTEST OK\n", selftests + 1, 5));
  app.process().pump(0.3);
  EXPECT_TRUE(last_ranking_report(app.process().out()).empty()) << app.process().out();
  EXPECT_EQ(app.process().err(), "");
  app.close_window();
  EXPECT_EQ(app.finish().exit_code, 0);
}

TEST(RankingSetting, UnsetOpensNoSecondWindowAndUnusableValuesStopTheProgram) {
  AppSession plain({});
  ASSERT_TRUE(plain.wait_for_window()) << plain.process().err();
  EXPECT_EQ(plain.x().wait_for_window(ranking_title, 1), 0u);
  plain.close_window();
  EXPECT_EQ(plain.finish().exit_code, 0);

  struct Case {
    std::vector<std::string> prefix;
    std::string value;
    std::string error;
  } cases[] = {
      {{}, "all", "error: STALLVIZ_CGROUPS='all': the only ranking is top\n"},
      {{}, "Top", "error: STALLVIZ_CGROUPS='Top': the only ranking is top\n"},
      {{"unshare", "-m", "sh", "-c", "umount -l \"$0\" && exec \"$@\"", cgroup2_mount()},
       "top",
       "error: STALLVIZ_CGROUPS='top': no cgroup2 file system is mounted\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.error);
    if (!c.prefix.empty() && (geteuid() != 0 || c.prefix.back().empty())) {
      std::printf("skipped: cannot take the cgroup2 mount away in a private mount namespace\n");
      continue;
    }
    ProcessSpec invocation;
    invocation.argv = c.prefix;
    invocation.argv.push_back(stallviz_binary());
    invocation.set_env = {{"STALLVIZ_CGROUPS", c.value}};
    invocation.unset_env = {"DISPLAY"};  // reaching for a display would end in status 1
    const ProcessResult result = run_process(invocation);
    EXPECT_EQ(result.exit_code, 2);
    EXPECT_EQ(result.err, c.error);
    EXPECT_EQ(result.out, "");
  }
}
