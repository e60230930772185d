// SPDX-License-Identifier: MIT
// Fuzzing the recorded-log reader. The first byte sets the size of the pieces the rest arrives
// in; the rest is a log. Lines split piece by piece must be the lines split at once, none
// longer than the bound; every row that parses must carry a real UTC time and values or gaps;
// and reading the same bytes as a file, a piece a read, must give the same samples and skips.
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

#include "pressure/sample_history.h"
#include "pressure/sources/line_splitter.h"
#include "pressure/sources/log_feed.h"
#include "pressure/sources/log_format.h"
#include "pressure/sources/replay_source.h"

namespace {

char fuzz_directory[] = "/tmp/stallviz-fuzz-replay-XXXXXX";

void remove_fuzz_directory() {
  std::remove((std::string(fuzz_directory) + "/log.csv").c_str());
  rmdir(fuzz_directory);
}

const std::string& fuzz_log_path() {
  static const std::string path = [] {
    if (!mkdtemp(fuzz_directory)) std::abort();
    std::atexit(remove_fuzz_directory);
    return std::string(fuzz_directory) + "/log.csv";
  }();
  return path;
}

void write_log(const std::string& text) {
  std::FILE* f = std::fopen(fuzz_log_path().c_str(), "wb");
  if (!f) std::abort();
  std::fwrite(text.data(), 1, text.size(), f);
  std::fclose(f);
}

struct Split {
  std::vector<std::string> lines;
  std::size_t overlong = 0;
};

Split split_in_pieces(const std::string& text, std::size_t piece) {
  Split split;
  LineSplitter splitter;
  auto keep = [&split](std::string_view line) {
    if (line.size() > max_line_bytes || line.find('\n') != std::string_view::npos) std::abort();
    split.lines.emplace_back(line);
  };
  for (std::size_t at = 0; at < text.size(); at += piece) {
    split.overlong += split_lines(splitter, std::string_view(text).substr(at, piece), keep);
    if (splitter.pending.size() > max_line_bytes) std::abort();
  }
  return split;
}

// The text's fields as the calendar gives them back for the parsed seconds.
void check_time(std::string_view line, std::int64_t seconds) {
  const std::time_t time = static_cast<std::time_t>(seconds);
  std::tm parts{};
  if (!gmtime_r(&time, &parts)) std::abort();
  char text[80];
  std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02dZ", parts.tm_year + 1900,
                parts.tm_mon + 1, parts.tm_mday, parts.tm_hour, parts.tm_min, parts.tm_sec);
  if (line.substr(0, 20) != text) std::abort();
}

struct Counts {
  long samples = 0;
  long skipped = 0;
};

// The rows after the header as the reader takes them: blank lines are passed over.
Counts parse_rows(const Split& split, int columns) {
  Counts counts;
  counts.skipped = static_cast<long>(split.overlong);
  for (std::size_t i = 1; i < split.lines.size(); ++i) {
    const std::string& line = split.lines[i];
    if (line.empty() || line == "\r") continue;
    LogRow row;
    if (!parse_log_row(line, columns, row)) {
      ++counts.skipped;
      continue;
    }
    check_time(line, row.time);
    for (int k = 0; k < columns && row.kind == LogRowKind::sample; ++k)
      if (std::isinf(row.values[k])) std::abort();
    if (row.kind == LogRowKind::sample) ++counts.samples;
  }
  return counts;
}

void check_file_reader(const std::string& text, std::size_t piece, const Counts& expected) {
  write_log(text);
  ReplaySource source;
  std::string error;
  if (!open_replay_source(source, fuzz_log_path(), error)) std::abort();
  PressureState state;
  set_series_choice(state, source.columns);
  state.calendar_times = true;
  Counts got;
  for (ReplayNews news; (news = read_replay(source, piece, [&](const LogRow& row) {
                           store_log_row(state, row);
                         })).bytes > 0;) {
    got.samples += news.samples;
    got.skipped += news.skipped;
    if (news.bytes > piece) std::abort();
  }
  if (got.samples != expected.samples || got.skipped != expected.skipped) std::abort();
  if (state.sample_count != got.samples) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const std::size_t piece = 1 + data[0] % 251;
  const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
  const Split whole = split_in_pieces(text, text.size() + 1);
  const Split pieces = split_in_pieces(text, piece);
  if (whole.lines != pieces.lines || whole.overlong != pieces.overlong) std::abort();
  SeriesChoice columns;
  const bool is_log = !whole.lines.empty() && whole.overlong == 0 &&
                      text.find('\n') <= max_line_bytes &&
                      parse_log_header(whole.lines.front(), columns);
  const Counts counts = parse_rows(whole, is_log ? columns.count : 3);
  if (is_log) check_file_reader(text, piece, counts);
  return 0;
}
