// SPDX-License-Identifier: MIT
// The cgroup ranking on a fixture tree in a temporary directory: the tree followed through
// inotify (and walked where it cannot be followed), the cgroups read only while their
// pressure may change, the shares, the order of the rows, their places through re-sorting,
// and the report Run selftest prints.
#include <gtest/gtest.h>

#include <dirent.h>
#include <ftw.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "pressure/cgroup_ranking.h"
#include "pressure/cgroup_tree.h"
#include "pressure/ranking_order.h"
#include "tests/support/psi_namespace.h"

namespace {

int remove_entry(const char* path, const struct stat*, int, FTW*) { return ::remove(path); }

void remove_tree(const std::string& path) {
  nftw(path.c_str(), remove_entry, 16, FTW_DEPTH | FTW_PHYS);
}

// A directory tree shaped like a cgroup2 mount: each cgroup a directory with its pressure files
// and cgroup.events.
class FixtureTree {
 public:
  FixtureTree() : root_(make_temp_dir("cgroups")) { chmod(root_.c_str(), 0755); }
  ~FixtureTree() { remove_tree(root_); }

  const std::string& root() const { return root_; }
  std::string dir(const std::string& path) const {
    return path.empty() ? root_ : root_ + "/" + path;
  }

  void make(const std::string& path, bool populated = true) {
    mkdir(dir(path).c_str(), 0755);
    set_totals(path, 0, 0);
    set_populated(path, populated);
  }
  void make_without_pressure(const std::string& path) { mkdir(dir(path).c_str(), 0755); }
  void remove(const std::string& path) { remove_tree(dir(path)); }

  // Every file's "some" line holds `some`, every "full" line `full` (microseconds).
  void set_totals(const std::string& path, unsigned long long some, unsigned long long full) {
    for (const char* resource : {"cpu", "memory", "io"})
      write(path, std::string(resource) + ".pressure",
            "some avg10=0.00 avg60=0.00 avg300=0.00 total=" + std::to_string(some) +
                "\nfull avg10=0.00 avg60=0.00 avg300=0.00 total=" + std::to_string(full) + "\n");
  }
  // Written in place, as the kernel changes it.
  void set_populated(const std::string& path, bool populated) {
    write(path, "cgroup.events",
          std::string("populated ") + (populated ? "1" : "0") + "\nfrozen 0\n");
  }
  void write(const std::string& path, const std::string& file, const std::string& text) {
    std::ofstream out(dir(path) + "/" + file, std::ios::trunc);
    out << text;
  }

 private:
  std::string root_;
};

std::vector<std::string> node_paths(const CgroupTree& tree) {
  std::vector<std::string> paths;
  for (const auto& [path, node] : tree.nodes) paths.push_back(path);
  return paths;
}

// The listed rows' paths in the sort's order, the machine's as "*".
std::string order_of(const CgroupRanking& ranking, const RankingSort& sort = {}) {
  std::string text;
  for (const RankedCgroup* row : ranking_rows(ranking, sort))
    text += (row->machine ? std::string("*") : row->path) + " ";
  return text;
}

const RankedCgroup& row_at(const CgroupRanking& ranking, const std::string& relative) {
  return ranking.cgroups.at(relative);
}

int open_descriptors() {
  int count = 0;
  DIR* dir = opendir("/proc/self/fd");
  while (const dirent* entry = readdir(dir)) count += entry->d_name[0] != '.';
  closedir(dir);
  return count;
}

// A ranking of the fixture's cgroups as STALLVIZ_CGROUPS=top would rank those of a mount.
void rank_root(CgroupRanking& ranking, const FixtureTree& fixture) {
  ranking.root_directory = fixture.root();
  ranking.root_cgroup = "/";
  ranking.machine.machine = true;
}

}  // namespace

TEST(CgroupTree, FollowsDirectoriesMadeAndRemovedWithOrWithoutInotify) {
  for (bool follow : {true, false}) {
    SCOPED_TRACE(follow ? "inotify" : "walked");
    FixtureTree fixture;
    fixture.make("a");
    fixture.make("a/x");
    fixture.make("a b");
    fixture.make(".hidden");  // a name the kernel takes too
    CgroupTree tree;
    open_cgroup_tree(tree, fixture.root(), follow);
    EXPECT_EQ(node_paths(tree), (std::vector<std::string>{"", ".hidden", "a", "a b", "a/x"}));
    fixture.make("a/x/deep");
    fixture.make("c");
    fixture.remove("a b");
    fixture.remove(".hidden");
    update_cgroup_tree(tree);
    EXPECT_EQ(node_paths(tree), (std::vector<std::string>{"", "a", "a/x", "a/x/deep", "c"}));
    fixture.remove("a");  // with everything below it
    update_cgroup_tree(tree);
    EXPECT_EQ(node_paths(tree), (std::vector<std::string>{"", "c"}));
    rename(fixture.dir("c").c_str(), fixture.dir("d").c_str());
    fixture.write("", "memory.pressure", "a file, not a cgroup\n");
    update_cgroup_tree(tree);
    EXPECT_EQ(node_paths(tree), (std::vector<std::string>{"", "d"}));
  }
}

TEST(CgroupTree, AnEmptiedCgroupIsDueOnlyUntilItsLastTasksHaveLeft) {
  FixtureTree fixture;
  fixture.make("busy");
  fixture.make("idle", false);
  CgroupTree tree;
  open_cgroup_tree(tree, fixture.root());
  CgroupNode& busy = tree.nodes.at("busy");
  CgroupNode& idle = tree.nodes.at("idle");
  EXPECT_TRUE(read_is_due(idle));  // its first read
  note_read(idle);
  note_read(busy);
  EXPECT_FALSE(read_is_due(idle));
  EXPECT_TRUE(read_is_due(busy));
  fixture.set_populated("busy", false);
  update_cgroup_tree(tree);
  EXPECT_FALSE(tree.nodes.at("busy").populated);
  for (bool due : {true, true, false}) {  // the change and one more, for the last stalls
    EXPECT_EQ(read_is_due(tree.nodes.at("busy")), due);
    note_read(tree.nodes.at("busy"));
  }
  fixture.set_populated("idle", true);
  update_cgroup_tree(tree);
  EXPECT_TRUE(tree.nodes.at("idle").populated);
  EXPECT_TRUE(read_is_due(tree.nodes.at("idle")));
}

TEST(CgroupTree, CgroupEventsText) {
  struct Case {
    const char* text;
    bool populated;
  } cases[] = {
      {"populated 0\nfrozen 0\n", false},
      {"populated 1\nfrozen 0\n", true},
      {"frozen 1\npopulated 0\n", false},
      {"unpopulated 0\n", true},
      {"", true},
  };
  for (const Case& c : cases) EXPECT_EQ(events_say_populated(c.text), c.populated) << c.text;
}

TEST(CgroupRanking, SharesComeFromTheTotalsOverTheTick) {
  FixtureTree fixture;
  fixture.make("steady");
  fixture.make("stalled");
  fixture.make("untouched", false);
  CgroupRanking ranking;
  rank_root(ranking, fixture);
  std::vector<std::string> notices;
  start_ranking(ranking, notices);
  for (int k = 0; k < ranked_line_count; ++k)
    EXPECT_TRUE(std::isnan(row_at(ranking, "stalled").shares[k]));  // no tick yet
  // Far more stall than the tick is long: the share is held at 100.
  fixture.set_totals("stalled", 1000000000000ull, 0);
  fixture.set_totals("untouched", 1000000000000ull, 1000000000000ull);  // no event: not read
  tick_ranking(ranking, notices);
  const double expected_stalled[] = {100, 100, 0, 100, 0};
  for (int k = 0; k < ranked_line_count; ++k) {
    EXPECT_EQ(row_at(ranking, "steady").shares[k], 0) << k;
    EXPECT_EQ(row_at(ranking, "stalled").shares[k], expected_stalled[k]) << k;
    EXPECT_EQ(row_at(ranking, "untouched").shares[k], 0) << k;
  }
  EXPECT_EQ(order_of(ranking), "* stalled steady untouched ");
  EXPECT_TRUE(notices.empty());
  EXPECT_TRUE(tick_ranking(ranking, notices).cgroups);  // "stalled" stands still: 100 to 0
  EXPECT_FALSE(tick_ranking(ranking, notices).cgroups);
  fixture.make("new");
  EXPECT_TRUE(tick_ranking(ranking, notices).cgroups);
}

TEST(CgroupRanking, RowsComeAndGoWithTheirCgroups) {
  FixtureTree fixture;
  fixture.make("a");
  fixture.make_without_pressure("no-pressure");
  CgroupRanking ranking;
  rank_root(ranking, fixture);
  std::vector<std::string> notices;
  const int descriptors = open_descriptors();
  start_ranking(ranking, notices);
  EXPECT_EQ(order_of(ranking), "* a ");
  for (int round = 0; round < 3; ++round) {
    fixture.make("b");
    fixture.make("b/c");
    tick_ranking(ranking, notices);
    EXPECT_EQ(order_of(ranking), "* a b b/c ");
    fixture.remove("b");
    fixture.remove("a");
    tick_ranking(ranking, notices);
    EXPECT_EQ(order_of(ranking), "* ");
    fixture.make("a");
    tick_ranking(ranking, notices);
  }
  // Pressure taken away from a cgroup no task lives in: its row goes as well.
  fixture.make("quiet", false);
  tick_ranking(ranking, notices);
  for (const char* file : {"cpu.pressure", "memory.pressure", "io.pressure"})
    std::remove((fixture.dir("quiet") + "/" + file).c_str());
  fixture.write("quiet", "cgroup.pressure", "0\n");
  tick_ranking(ranking, notices);
  EXPECT_EQ(order_of(ranking), "* a ");
  // A file gone between the walk and the read: no row, and nothing said.
  std::remove((fixture.dir("a") + "/cpu.pressure").c_str());
  std::remove((fixture.dir("a") + "/memory.pressure").c_str());
  std::remove((fixture.dir("a") + "/io.pressure").c_str());
  tick_ranking(ranking, notices);
  EXPECT_EQ(order_of(ranking), "* ");
  EXPECT_TRUE(notices.empty());
  EXPECT_EQ(open_descriptors(), descriptors + 1);  // the inotify descriptor
  stop_ranking(ranking);
  EXPECT_EQ(open_descriptors(), descriptors);
}

TEST(CgroupRanking, BelowTheWatchedCgroupItsChildrenAreRanked) {
  FixtureTree fixture;
  fixture.make("system.slice");
  fixture.make("system.slice/docker.service");
  CgroupRanking ranking;
  ranking.root_directory = fixture.dir("system.slice");
  ranking.root_cgroup = "system.slice";
  ranking.machine.machine = true;
  std::vector<std::string> notices;
  start_ranking(ranking, notices);
  EXPECT_EQ(order_of(ranking), "* system.slice/docker.service ");
  const PressureSource source = source_of_row(ranking, row_at(ranking, "docker.service"));
  EXPECT_EQ(source.directory, fixture.dir("system.slice/docker.service"));
  EXPECT_EQ(source.cgroup, "system.slice/docker.service");
  EXPECT_EQ(source.file_suffix, ".pressure");
  EXPECT_EQ(source_of_row(ranking, ranking.machine).directory, "/proc/pressure");
}

namespace {

// What a user who may not read one of the files sees: the row, its blank cells, one notice.
bool closed_row_shown_blank_and_told_once(const FixtureTree& fixture) {
  CgroupRanking ranking;
  rank_root(ranking, fixture);
  std::vector<std::string> notices;
  start_ranking(ranking, notices);
  tick_ranking(ranking, notices);
  tick_ranking(ranking, notices);
  const auto closed = ranking.cgroups.find("closed");
  if (closed == ranking.cgroups.end() || order_of(ranking) != "* closed open ") return false;
  const double* shares = closed->second.shares;
  const bool blank_memory = std::isnan(shares[1]) && std::isnan(shares[2]);
  const bool others_shown = shares[0] == 0 && shares[3] == 0;
  return blank_memory && others_shown &&
         notices == std::vector<std::string>{
                        "stallviz: cannot read the pressure files of closed: "
                        "permission denied; its shares stay blank\n"};
}

}  // namespace

TEST(CgroupRanking, AnUnreadableCgroupIsShownBlankAndToldOnce) {
  FixtureTree fixture;
  fixture.make("open");
  fixture.make("closed");
  chmod((fixture.dir("closed") + "/memory.pressure").c_str(), 0);
  // Root may read every file: the ranking runs as a user who may not.
  const pid_t child = fork();
  if (child == 0) {
    if (geteuid() == 0 && setuid(65534) != 0) _exit(2);
    _exit(closed_row_shown_blank_and_told_once(fixture) ? 0 : 1);
  }
  int status = 0;
  waitpid(child, &status, 0);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST(CgroupRanking, ConfigureAcceptsTopAlone) {
  for (const char* value : {"TOP", "all", "top ", "1"}) {
    CgroupRanking ranking;
    std::string error;
    EXPECT_FALSE(configure_ranking(value, PressureSource{}, ranking, error));
    EXPECT_EQ(error, std::string("STALLVIZ_CGROUPS='") + value + "': the only ranking is top");
    EXPECT_FALSE(ranking.wanted);
  }
  CgroupRanking ranking;
  std::string error;
  const PressureSource watched = cgroup_pressure_source("/sys/fs/cgroup/a", "a");
  ASSERT_TRUE(configure_ranking("top", watched, ranking, error)) << error;
  EXPECT_EQ(ranking.root_directory, "/sys/fs/cgroup/a");
  EXPECT_EQ(ranking.root_cgroup, "a");
}

// ---- the order of the rows

namespace {

// A ranking whose rows are made by hand: path and shares (NaN for blank).
void fill_ranking(CgroupRanking& ranking,
                  const std::vector<std::pair<std::string, std::vector<double>>>& rows) {
  ranking.root_cgroup = "/";
  ranking.machine.machine = true;
  for (int k = 0; k < ranked_line_count; ++k) ranking.machine.shares[k] = 90;
  for (const auto& [path, shares] : rows) {
    RankedCgroup row;
    row.relative = row.path = path;
    row.has_pressure_files = true;
    for (int k = 0; k < ranked_line_count; ++k) row.shares[k] = shares[static_cast<std::size_t>(k)];
    ranking.cgroups[path] = row;
  }
}

}  // namespace

TEST(RankingOrder, LargestShareFirstTiesByPathAndHeaderClicks) {
  CgroupRanking ranking;
  fill_ranking(ranking, {
                            {"b", {1, 50, 0, 0, 0}},
                            {"a", {50, 0, 0, 0, 0}},
                            {"c", {0, 0, 0, 70, 0}},
                            {"d", {NAN, NAN, NAN, NAN, NAN}},
                            {"e", {2, NAN, NAN, 0, 0}},
                        });
  struct Case {
    std::vector<int> clicks;
    const char* order;
  } cases[] = {
      {{}, "* c a b e d "},
      {{1}, "* a e b c d "},     // CPU some, largest first, blank last
      {{1, 1}, "* c b e a d "},  // reversed: smallest first, blank still last
      {{1, 1, 1}, "* a e b c d "},
      {{2}, "* b a c d e "},  // MEM some: a and c tie at 0, d and e blank, each by path
      {{0}, "* a b c d e "},  // the path, from A
      {{0, 0}, "* e d c b a "},
      {{0, 0, 4}, "* c a b e d "},  // another column starts in its first order
  };
  for (const Case& c : cases) {
    RankingSort sort;
    for (int column : c.clicks) sort_by_header(sort, column);
    EXPECT_EQ(order_of(ranking, sort), c.order) << ::testing::PrintToString(c.clicks);
  }
}

TEST(RankingOrder, CellsAndTitlesAsTheListShowsThem) {
  CgroupRanking ranking;
  fill_ranking(ranking, {{"user.slice", {12.345, 0, NAN, 100, 0.004}}});
  EXPECT_EQ(ranking_list_row(ranking.cgroups.at("user.slice")).cells,
            (std::vector<std::string>{"user.slice", "12.35%", "0.00%", "", "100.00%", "0.00%"}));
  EXPECT_EQ(ranking_list_row(ranking.machine).cells[0], "(whole machine)");
  struct Case {
    std::vector<int> clicks;
    std::vector<std::string> titles;
  } cases[] = {
      {{}, {"CGROUP", "CPU some", "MEM some", "MEM full", "IO some", "IO full"}},
      {{3}, {"CGROUP", "CPU some", "MEM some", "MEM full v", "IO some", "IO full"}},
      {{3, 3}, {"CGROUP", "CPU some", "MEM some", "MEM full ^", "IO some", "IO full"}},
      {{0}, {"CGROUP ^", "CPU some", "MEM some", "MEM full", "IO some", "IO full"}},
  };
  for (const Case& c : cases) {
    RankingSort sort;
    for (int column : c.clicks) sort_by_header(sort, column);
    std::vector<std::string> titles;
    for (const ListColumn& column : ranking_columns(sort)) titles.push_back(column.title);
    EXPECT_EQ(titles, c.titles);
  }
}

TEST(RankingOrder, SelectionAndScrollFollowTheirRows) {
  ListView list(nullptr, 0, 0, nullptr, nullptr, 0, 0, 400, 20 + 4 + 3 * 18);  // three rows shown
  list.rows.assign(6, ListRow{});
  RankingPlaces places;
  places.keys = {"\n", "a", "b", "c", "d", "e"};
  list.selected = 4;
  list.top_row = 2;
  remember_places(places, list);
  follow_places(places, {"\n", "d", "e", "b", "c", "a"}, list);
  EXPECT_EQ(list.selected, 1);  // d
  EXPECT_EQ(list.top_row, 3);   // b
  list.rows.resize(4);
  follow_places(places, {"\n", "a", "c", "e"}, list);  // d and b are gone
  EXPECT_EQ(list.selected, -1);
  EXPECT_EQ(list.top_row, 1);  // as far down as it was, within the rows
  list.selected = 2;
  remember_places(places, list);
  follow_places(places, {"\n", "c", "a", "e"}, list);
  EXPECT_EQ(list.selected, 1);
}

TEST(RankingOrder, ReportAlignsTheFirstRowsUnderTheTitles) {
  ListView list(nullptr, 0, 0, nullptr, nullptr, 0, 0, 400, 200);
  RankingSort sort;
  sort_by_header(sort, 1);
  list.columns = ranking_columns(sort);
  list.rows = {{{"(whole machine)", "12.50%", "0.00%", "0.00%", "3.25%", "1.00%"}},
               {{"system.slice/a.service", "100.00%", "", "", "0.00%", ""}},
               {{"b", "0.00%", "0.00%", "0.00%", "0.00%", "0.00%"}}};
  EXPECT_EQ(format_ranking_report(list, 2),
            "CGROUP                  CPU some v  MEM some  MEM full  IO some  IO full\n"
            "(whole machine)             12.50%     0.00%     0.00%    3.25%    1.00%\n"
            "system.slice/a.service     100.00%                        0.00%\n");
}
