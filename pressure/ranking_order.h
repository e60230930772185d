// SPDX-License-Identifier: MIT
// A ranking as its list shows it: the rows in order, their cells, the column titles, and where
// the selected and the top row go when the rows are sorted anew. Also the text Run selftest
// adds from the list.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "pressure/cgroup_ranking.h"
#include "toolkit/widgets/list_view.h"

// The list's column of a row's path, then one per ranked line.
constexpr int ranking_path_column = 0;
constexpr int ranking_column_count = 1 + ranked_line_count;

struct RankingSort {
  int column = -1;        // -1: the largest share of each row; else a column of the list
  bool reversed = false;  // against the column's first order: largest first, paths from A
};

// A click on a column's header: that column in its first order, or reversed when the list is
// already sorted by it.
void sort_by_header(RankingSort& sort, int column);

// The machine's row first, then every listed cgroup in the sort's order (shares that are blank
// after all others); ties by path.
std::vector<const RankedCgroup*> ranking_rows(const CgroupRanking& ranking,
                                              const RankingSort& sort);

// "(whole machine)" or the path, then each share as "12.34%", blank where there is none.
ListRow ranking_list_row(const RankedCgroup& row);
// The titles, the one sorted by marked " v" (largest or Z first) or " ^".
std::vector<ListColumn> ranking_columns(const RankingSort& sort);

// What a row is known by through every re-sort, and the row a key names now (null when its
// cgroup is gone or no longer listed).
std::string ranking_key(const RankedCgroup& row);
const RankedCgroup* row_of_key(const CgroupRanking& ranking, const std::string& key);

// The rows a list shows, known by their keys in the list's order, and the two rows whose places
// follow their cgroups: the selected one and the one at the top.
struct RankingPlaces {
  std::vector<std::string> keys;
  std::string selected;  // empty: none
  std::string top;
};

// The keys of the list's selected and top rows.
void remember_places(RankingPlaces& places, const ListView& list);
// The list's selection and scroll set to where those rows are among `keys`, which become the
// places' keys. A selected row that is gone leaves no selection; a top row that is gone leaves
// the top as far down as it was, within the rows.
void follow_places(RankingPlaces& places, std::vector<std::string> keys, ListView& list);

// The titles and the first `limit` rows of the list, one line each: the path, then each share
// right-aligned under its title, as the list shows it.
std::string format_ranking_report(const ListView& list, std::size_t limit);
