// SPDX-License-Identifier: MIT
// Every cgroup below one root (not the root itself) with its pressure: the exact share of time
// stalled over the last tick of each ranked line, from the totals of its pressure files, beside the
// whole machine's. Only the cgroups whose pressure may have changed are read (cgroup_tree.h); every
// other one stalled for none of the tick.
#pragma once

#include <iterator>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "pressure/cgroup_tree.h"
#include "pressure/pressure_source.h"
#include "pressure/psi_line_parse.h"
#include "pressure/series.h"

// A line whose share the ranking shows, in the list's order.
struct RankedLine {
  const char* resource;  // the name of its row of psi_resources
  PsiLineKind line;
};

inline constexpr RankedLine ranked_lines[] = {{"cpu", PsiLineKind::some},
                                              {"memory", PsiLineKind::some},
                                              {"memory", PsiLineKind::full},
                                              {"io", PsiLineKind::some},
                                              {"io", PsiLineKind::full}};

constexpr int ranked_line_count = static_cast<int>(std::size(ranked_lines));

// The row of psi_resources a ranked line belongs to.
int ranked_resource(const RankedLine& line);

struct RankedCgroup {
  bool machine = false;  // the whole machine's row, read from /proc/pressure
  std::string relative;  // below the ranking's root ("" for the root itself)
  std::string path;      // below the cgroup2 mount, as the list shows it
  TotalMark marks[ranked_line_count];
  double shares[ranked_line_count];  // NaN where there is nothing to show
  bool has_pressure_files = false;   // one of them was there when it was last read
  bool denied = false;               // one of them may not be read by this process

  RankedCgroup();
};

struct CgroupRanking {
  bool wanted = false;         // STALLVIZ_CGROUPS asked for it
  std::string root_directory;  // absolute
  std::string root_cgroup;     // below the mount; "/" for the mount itself
  CgroupTree tree;
  RankedCgroup machine;
  std::map<std::string, RankedCgroup> cgroups;  // by path below the root, as the tree's nodes
  std::set<std::string> denials_told;           // whose denial was reported (once each)
};

// The process's ranking (main thread only), set up before any window opens.
extern CgroupRanking cgroup_ranking;

// STALLVIZ_CGROUPS: "top" ranks the cgroups below the watched one, or below the cgroup2 mount
// while the whole machine is watched. False with the error text for any other value, and
// where no cgroup2 file system is mounted.
bool configure_ranking(const std::string& value, const PressureSource& watched,
                       CgroupRanking& ranking, std::string& error);

// Walks the tree anew and reads every cgroup: the marks the first tick's shares start from, no
// share yet. A cgroup whose pressure may not be read adds one line to `notices`, once.
void start_ranking(CgroupRanking& ranking, std::vector<std::string>& notices);
// What a tick changed of the rows as the list shows them.
struct RankingChange {
  bool machine = false;  // the machine's shares
  bool cgroups = false;  // a cgroup's shares, or a cgroup that came or went
};

// The shares over the time since the last read.
RankingChange tick_ranking(CgroupRanking& ranking, std::vector<std::string>& notices);
// Forgets the tree and every row.
void stop_ranking(CgroupRanking& ranking);

// Whether the row is listed: the machine's always, a cgroup's while it has pressure files.
bool is_listed(const RankedCgroup& row);

// The source that watches the row's cgroup as STALLVIZ_CGROUP would; /proc/pressure for the
// machine's row.
PressureSource source_of_row(const CgroupRanking& ranking, const RankedCgroup& row);
