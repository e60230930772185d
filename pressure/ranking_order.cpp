// SPDX-License-Identifier: MIT
// Sorting a ranking's rows, their cells and titles, places through re-sorting, and the report.
#include "pressure/ranking_order.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "pressure/resources.h"
#include "pressure/text_format.h"

namespace {

constexpr int path_width = 330;
constexpr int share_width = 96;
const char* const machine_text = "(whole machine)";
// No cgroup's name holds a newline (the kernel refuses one), so no path is this.
const char* const machine_key = "\n";

// The largest share of the row; NaN when every one is blank.
double largest_share(const RankedCgroup& row) {
  double largest = std::numeric_limits<double>::quiet_NaN();
  for (double share : row.shares)
    if (!std::isnan(share) && !(share <= largest)) largest = share;
  return largest;
}

double sort_value(const RankedCgroup& row, int column) {
  return column < 0 ? largest_share(row) : row.shares[column - 1];
}

// Whether a comes before b by their values: larger first (smaller when reversed), blank last.
// Equal values leave the order to the paths.
int compare_values(double a, double b, bool reversed) {
  if (std::isnan(a) || std::isnan(b)) return std::isnan(a) - std::isnan(b);
  if (a == b) return 0;
  return (a > b) != reversed ? -1 : 1;
}

bool comes_before(const RankedCgroup* a, const RankedCgroup* b, const RankingSort& sort) {
  if (sort.column == ranking_path_column)
    return sort.reversed ? b->path < a->path : a->path < b->path;
  const int by_value =
      compare_values(sort_value(*a, sort.column), sort_value(*b, sort.column), sort.reversed);
  return by_value != 0 ? by_value < 0 : a->path < b->path;
}

std::string share_cell(double share) {
  if (std::isnan(share)) return "";
  std::string text;
  append_percent(text, share);
  return text;
}

std::string line_title(const RankedLine& line) {
  return std::string(psi_resources[ranked_resource(line)].caption) + " " + line_word(line.line);
}

int index_of(const std::vector<std::string>& keys, const std::string& key) {
  if (key.empty()) return -1;
  const auto found = std::find(keys.begin(), keys.end(), key);
  return found == keys.end() ? -1 : static_cast<int>(found - keys.begin());
}

std::string key_at(const std::vector<std::string>& keys, int index) {
  if (index < 0 || index >= static_cast<int>(keys.size())) return "";
  return keys[static_cast<std::size_t>(index)];
}

// Right-aligned in `width` columns (left-aligned for the path), then the text's own width.
void append_aligned(std::string& line, const std::string& text, std::size_t width, bool left) {
  const std::string padding(width > text.size() ? width - text.size() : 0, ' ');
  line += left ? text + padding : padding + text;
}

std::string without_trailing_blanks(std::string line) {
  line.erase(line.find_last_not_of(' ') + 1);
  return line;
}

const std::string& cell_of(const ListRow& row, std::size_t column) {
  static const std::string blank;
  return column < row.cells.size() ? row.cells[column] : blank;
}

}  // namespace

void sort_by_header(RankingSort& sort, int column) {
  sort.reversed = sort.column == column && !sort.reversed;
  sort.column = column;
}

std::vector<const RankedCgroup*> ranking_rows(const CgroupRanking& ranking,
                                              const RankingSort& sort) {
  std::vector<const RankedCgroup*> rows;
  for (const auto& [path, row] : ranking.cgroups)
    if (is_listed(row)) rows.push_back(&row);
  std::sort(rows.begin(), rows.end(), [&sort](const RankedCgroup* a, const RankedCgroup* b) {
    return comes_before(a, b, sort);
  });
  rows.insert(rows.begin(), &ranking.machine);
  return rows;
}

ListRow ranking_list_row(const RankedCgroup& row) {
  ListRow list_row;
  list_row.cells.reserve(ranking_column_count);
  list_row.cells.push_back(row.machine ? machine_text : row.path);
  for (double share : row.shares) list_row.cells.push_back(share_cell(share));
  return list_row;
}

std::vector<ListColumn> ranking_columns(const RankingSort& sort) {
  std::vector<ListColumn> columns{{"CGROUP", path_width}};
  for (const RankedLine& line : ranked_lines) columns.push_back({line_title(line), share_width});
  if (sort.column >= 0) {
    // Shares start largest first, paths from A: the mark tells which way the list runs.
    const bool downwards = (sort.column != ranking_path_column) != sort.reversed;
    columns[static_cast<std::size_t>(sort.column)].title += downwards ? " v" : " ^";
  }
  return columns;
}

// A cgroup's key is its path below the ranking's root after a '/', so that the root's own is
// not empty (no key at all).
std::string ranking_key(const RankedCgroup& row) {
  return row.machine ? machine_key : "/" + row.relative;
}

const RankedCgroup* row_of_key(const CgroupRanking& ranking, const std::string& key) {
  if (key == machine_key) return &ranking.machine;
  if (key.empty() || key[0] != '/') return nullptr;
  const auto row = ranking.cgroups.find(key.substr(1));
  if (row == ranking.cgroups.end() || !is_listed(row->second)) return nullptr;
  return &row->second;
}

void remember_places(RankingPlaces& places, const ListView& list) {
  places.selected = key_at(places.keys, list.selected);
  places.top = key_at(places.keys, list.top_row);
}

void follow_places(RankingPlaces& places, std::vector<std::string> keys, ListView& list) {
  places.keys = std::move(keys);
  list.selected = index_of(places.keys, places.selected);
  const int top = index_of(places.keys, places.top);
  const int last_top = std::max(static_cast<int>(places.keys.size()) - visible_row_count(list), 0);
  list.top_row = top >= 0 ? top : std::clamp(list.top_row, 0, last_top);
  remember_places(places, list);
}

std::string format_ranking_report(const ListView& list, std::size_t limit) {
  const std::size_t shown = std::min(limit, list.rows.size());
  std::vector<std::size_t> widths;
  for (const ListColumn& column : list.columns) widths.push_back(column.title.size());
  for (std::size_t r = 0; r < shown; ++r)
    for (std::size_t c = 0; c < widths.size(); ++c)
      widths[c] = std::max(widths[c], cell_of(list.rows[r], c).size());
  auto line_of = [&](auto text_at) {
    std::string line;
    for (std::size_t c = 0; c < widths.size(); ++c) {
      if (c > 0) line += "  ";
      append_aligned(line, text_at(c), widths[c], c == ranking_path_column);
    }
    return without_trailing_blanks(line) + "\n";
  };
  std::string text = line_of([&](std::size_t c) { return list.columns[c].title; });
  for (std::size_t r = 0; r < shown; ++r)
    text += line_of([&](std::size_t c) { return cell_of(list.rows[r], c); });
  return text;
}
