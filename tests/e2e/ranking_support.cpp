// SPDX-License-Identifier: MIT
// The ranking window's places, its report, and waiting on the real program.
#include "tests/e2e/ranking_support.h"

#include <sstream>

#include "tests/e2e/cgroup_support.h"
#include "tests/support/csv_lines.h"

// Turns list rows and columns into click points, sends clicks and keys through xdotool, and reads
// the outcome back from the program's standard output. Earlier output stays in that text, so waits
// compare against a count taken before the action, and the report parser starts from the last
// selftest.
const char* const ranking_title = "stallviz: cgroups";

namespace {

// The list's rectangle in its window, its header and row heights, and its columns' widths.
constexpr int list_left = 10;
constexpr int list_top = 10;
constexpr int header_height = 20;
constexpr int row_height = 18;
// These figures must agree with the layout the program draws, or clicks land on another row or
// header.
constexpr int column_widths[] = {330, 96, 96, 96, 96, 96};

std::size_t sample_lines(const std::string& out) {
  std::size_t count = 0;
  for (const std::string& line : lines_of(out)) count += cpu_of_sample_line(line) >= 0;
  return count;
}

std::string without_trailing_blanks(std::string text) {
  // For an all-blank text the search gives npos, and npos + 1 wraps to 0, so everything is erased.
  text.erase(text.find_last_not_of(' ') + 1);
  return text;
}

}  // namespace

Point ranking_row_centre(int row) {
  // Row 3 gives y = 10 + 20 + 2 + 54 + 9 = 95.
  return {list_left + 100, list_top + header_height + 2 + row * row_height + row_height / 2};
}

Point ranking_header_centre(int column) {
  int left = list_left + 2;
  // Column 2 starts at 12 + 330 + 96 = 438, so its centre is x = 486.
  for (int c = 0; c < column; ++c) left += column_widths[c];
  return {left + column_widths[column] / 2, list_top + header_height / 2};
}

std::vector<ReportRow> last_ranking_report(const std::string& out) {
  std::vector<ReportRow> rows;
  const std::size_t end_of_selftest = out.rfind("SELFTEST OK\n");
  if (end_of_selftest == std::string::npos) return rows;
  // 12 is the length of "SELFTEST OK\n", so reading starts on the line after it.
  std::istringstream lines(out.substr(end_of_selftest + 12));
  std::string header;
  if (!std::getline(lines, header) || header.rfind("CGROUP", 0) != 0) return rows;
  // The path column is as wide as its longest text; the first share's title follows it.
  const std::size_t path_width = header.find("CPU some") - 2;
  std::string line;
  // A console sample line ends the report, since the live watch may print one right after it.
  while (rows.size() < 10 && std::getline(lines, line) && cpu_of_sample_line(line) < 0) {
    ReportRow row;
    row.path = without_trailing_blanks(line.substr(0, path_width));
    // substr throws when its start lies past the end, so a line shorter than the path column
    // yields no cells.
    std::istringstream cells(line.size() > path_width ? line.substr(path_width) : "");
    for (std::string cell; cells >> cell;) row.cells.push_back(cell);
    rows.push_back(row);
  }
  return rows;
}

std::string paths_of(const std::vector<ReportRow>& rows) {
  std::string text;
  for (const ReportRow& row : rows) text += row.path + " ";
  return text;
}

std::size_t count_of(const std::string& text, const std::string& needle) {
  std::size_t n = 0;
  // Stepping by one character counts overlapping matches too: "aa" occurs twice in "aaa".
  for (std::size_t at = text.find(needle); at != std::string::npos; at = text.find(needle, at + 1))
    ++n;
  return n;
}

bool wait_for_count(ChildProcess& child, const std::string& needle, std::size_t count,
                    double timeout_seconds) {
  for (double waited = 0; waited < timeout_seconds; waited += 0.1) {
    if (count_of(child.out(), needle) >= count) return true;
    child.pump(0.1);
  }
  // Looks once more, because the last pump may have brought the missing text.
  return count_of(child.out(), needle) >= count;
}

std::vector<ReportRow> run_selftest_report(AppSession& app) {
  // Counted before the click, so that an earlier report cannot satisfy the wait.
  const std::size_t reports = count_of(app.process().out(), "SELFTEST OK\nCGROUP");
  const Point selftest = centre_of_selftest();
  app.click(selftest.x, selftest.y);
  if (!wait_for_count(app.process(), "SELFTEST OK\nCGROUP", reports + 1, 10)) return {};
  app.process().pump(0.2);  // the report is one write; its last lines may come a read later
  return last_ranking_report(app.process().out());
}

bool wait_for_ticks(AppSession& app, int ticks, double timeout_seconds) {
  const std::size_t wanted = sample_lines(app.process().out()) + static_cast<std::size_t>(ticks);
  for (double waited = 0; waited < timeout_seconds; waited += 0.2) {
    if (sample_lines(app.process().out()) >= wanted) return true;
    app.process().pump(0.2);
  }
  return false;
}

void click_window(Window window, const Point& at, int clicks) {
  xdotool({"mousemove", "--window", std::to_string(window), std::to_string(at.x),
           std::to_string(at.y), "click", "--repeat", std::to_string(clicks), "--delay", "60",
           "1"});
}

void press_key(Window window, const std::string& keysym_name) {
  xdotool({"key", "--window", std::to_string(window), keysym_name});
}
