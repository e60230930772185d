// SPDX-License-Identifier: MIT
// Reading a cgroup tree's pressure totals tick by tick, and the shares they give.
#include "pressure/cgroup_ranking.h"

#include <time.h>

#include <cmath>
#include <limits>

#include "pressure/cgroup_lookup.h"
#include "pressure/psi_reader.h"
#include "pressure/resources.h"

CgroupRanking cgroup_ranking;

namespace {

constexpr double no_share = std::numeric_limits<double>::quiet_NaN();

constexpr bool same_name(const char* a, const char* b) {
  for (; *a != '\0' && *a == *b; ++a, ++b) {
  }
  return *a == *b;
}

constexpr int resource_row(const char* name) {
  for (int r = 0; r < psi_resource_count; ++r)
    if (same_name(psi_resources[r].name, name)) return r;
  return -1;
}

constexpr bool every_line_has_its_resource() {
  for (const RankedLine& line : ranked_lines)
    if (resource_row(line.resource) < 0) return false;
  return true;
}
static_assert(every_line_has_its_resource(), "a ranked line names a resource the table lacks");

std::int64_t monotonic_microseconds() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<std::int64_t>(now.tv_sec) * 1000000 + now.tv_nsec / 1000;
}

std::uint64_t total_of(const PsiReading& reading, PsiLineKind line) {
  return line == PsiLineKind::some ? reading.some_total : reading.full_total;
}

// Whether the reading holds the line's total: a parsed file, with its full line for "full".
bool holds_line(PsiFileRead read, const PsiReading& reading, PsiLineKind line) {
  return read == PsiFileRead::parsed && (line == PsiLineKind::some || reading.has_full);
}

constexpr bool is_ranked(int resource) {
  for (const RankedLine& line : ranked_lines)
    if (resource_row(line.resource) == resource) return true;
  return false;
}

// The file of every resource with a ranked line, in `source`, read once; each ranked line
// marked from its own.
void read_marks(const PressureSource& source, RankedCgroup& row,
                TotalMark (&marks)[ranked_line_count]) {
  row.has_pressure_files = false;
  row.denied = false;
  for (int r = 0; r < psi_resource_count; ++r) {
    if (!is_ranked(r)) continue;
    PsiReading reading;
    const PsiFileRead read = read_psi_file(pressure_file_path(source, psi_resources[r]), reading);
    const std::int64_t now = monotonic_microseconds();
    row.has_pressure_files = row.has_pressure_files || read != PsiFileRead::missing;
    row.denied = row.denied || read == PsiFileRead::denied;
    for (int k = 0; k < ranked_line_count; ++k) {
      if (ranked_resource(ranked_lines[k]) != r) continue;
      const PsiLineKind line = ranked_lines[k].line;
      marks[k] = TotalMark{total_of(reading, line), now, holds_line(read, reading, line)};
    }
  }
}

bool same_share(double a, double b) { return a == b || (std::isnan(a) && std::isnan(b)); }

// The row's marks moved on to `next`; its shares over the way there, where asked for. True
// when a share is not what it was.
bool advance(RankedCgroup& row, const TotalMark (&next)[ranked_line_count], bool with_shares) {
  bool changed = false;
  for (int k = 0; k < ranked_line_count; ++k) {
    const double share = with_shares ? exact_share_percent(row.marks[k], next[k]) : no_share;
    changed = changed || !same_share(share, row.shares[k]);
    row.shares[k] = share;
    row.marks[k] = next[k];
  }
  return changed;
}

// True when what the list shows of the row changed.
bool read_row(const PressureSource& source, RankedCgroup& row, bool with_shares) {
  const bool listed = row.has_pressure_files;
  TotalMark next[ranked_line_count];
  read_marks(source, row, next);
  return advance(row, next, with_shares) || row.has_pressure_files != listed;
}

// A cgroup no task lived in since its last read: its totals stand where they stood.
bool hold_row(RankedCgroup& row, std::int64_t now) {
  TotalMark next[ranked_line_count];
  for (int k = 0; k < ranked_line_count; ++k) {
    next[k] = row.marks[k];
    next[k].time_us = now;
  }
  return advance(row, next, true);
}

std::string path_below_mount(const CgroupRanking& ranking, const std::string& relative) {
  if (ranking.root_cgroup == "/") return relative;
  return relative.empty() ? ranking.root_cgroup : ranking.root_cgroup + "/" + relative;
}

RankedCgroup new_row(const CgroupRanking& ranking, const std::string& relative) {
  RankedCgroup row;
  row.relative = relative;
  row.path = path_below_mount(ranking, relative);
  return row;
}

void tell_denial(CgroupRanking& ranking, const RankedCgroup& row,
                 std::vector<std::string>& notices) {
  if (!row.denied || !ranking.denials_told.insert(row.relative).second) return;
  notices.push_back("stallviz: cannot read the pressure files of " + row.path +
                    ": permission denied; its shares stay blank\n");
}

bool refresh_row(CgroupRanking& ranking, RankedCgroup& row, CgroupNode& node, bool with_shares,
                 std::int64_t now, std::vector<std::string>& notices) {
  if (!read_is_due(node) && with_shares) return hold_row(row, now);
  const std::string directory = node_directory(ranking.tree, row.relative);
  const bool changed = read_row(cgroup_pressure_source(directory, row.path), row, with_shares);
  note_read(node);
  tell_denial(ranking, row, notices);
  return changed;
}

void forget_row(CgroupRanking& ranking, std::map<std::string, RankedCgroup>::iterator& row) {
  ranking.denials_told.erase(row->first);
  row = ranking.cgroups.erase(row);
}

// Walks the tree's nodes and the rows side by side (both in path order): rows of nodes gone
// are dropped, new nodes get rows, and every row is brought up to now. True when a row came,
// went or changed.
bool refresh_rows(CgroupRanking& ranking, bool with_shares, std::vector<std::string>& notices) {
  const std::int64_t now = monotonic_microseconds();
  const std::size_t rows_before = ranking.cgroups.size();
  std::size_t kept = 0;
  bool changed = false;
  auto row = ranking.cgroups.begin();
  for (auto& [path, node] : ranking.tree.nodes) {
    if (path.empty()) continue;  // the root: the machine, or the watched cgroup, not a row
    while (row != ranking.cgroups.end() && row->first < path) forget_row(ranking, row);
    if (row == ranking.cgroups.end() || row->first != path)
      row = ranking.cgroups.emplace_hint(row, path, new_row(ranking, path));
    else
      ++kept;
    changed = refresh_row(ranking, row->second, node, with_shares, now, notices) || changed;
    ++row;
  }
  while (row != ranking.cgroups.end()) forget_row(ranking, row);
  return changed || kept != rows_before || ranking.cgroups.size() != rows_before;
}

RankingChange read_everything(CgroupRanking& ranking, bool with_shares,
                              std::vector<std::string>& notices) {
  RankingChange change;
  change.machine = read_row(PressureSource{}, ranking.machine, with_shares);
  change.cgroups = refresh_rows(ranking, with_shares, notices);
  return change;
}

}  // namespace

int ranked_resource(const RankedLine& line) { return resource_row(line.resource); }

RankedCgroup::RankedCgroup() {
  for (double& share : shares) share = no_share;
}

bool configure_ranking(const std::string& value, const PressureSource& watched,
                       CgroupRanking& ranking, std::string& error) {
  const std::string quoted = "STALLVIZ_CGROUPS='" + value + "'";
  if (value != "top") {
    error = quoted + ": the only ranking is top";
    return false;
  }
  const bool watches_a_cgroup = !watched.cgroup.empty() && watched.cgroup != "/";
  ranking.root_directory = watches_a_cgroup ? watched.directory : own_cgroup2_mount();
  ranking.root_cgroup = watches_a_cgroup ? watched.cgroup : "/";
  if (ranking.root_directory.empty()) {
    error = quoted + ": no cgroup2 file system is mounted";
    return false;
  }
  ranking.machine.machine = true;
  ranking.wanted = true;
  return true;
}

void start_ranking(CgroupRanking& ranking, std::vector<std::string>& notices) {
  open_cgroup_tree(ranking.tree, ranking.root_directory);
  read_everything(ranking, false, notices);
}

RankingChange tick_ranking(CgroupRanking& ranking, std::vector<std::string>& notices) {
  update_cgroup_tree(ranking.tree);
  return read_everything(ranking, true, notices);
}

void stop_ranking(CgroupRanking& ranking) {
  close_cgroup_tree(ranking.tree);
  ranking.cgroups.clear();
  ranking.denials_told.clear();
}

bool is_listed(const RankedCgroup& row) { return row.machine || row.has_pressure_files; }

PressureSource source_of_row(const CgroupRanking& ranking, const RankedCgroup& row) {
  if (row.machine) return PressureSource{};
  return cgroup_pressure_source(node_directory(ranking.tree, row.relative), row.path);
}
