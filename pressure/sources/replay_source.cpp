// SPDX-License-Identifier: MIT
// Opening, checking and following a recorded log by name.
#include "pressure/sources/replay_source.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace {

constexpr std::size_t read_piece_bytes = 64 * 1024;
// How much of a first line that is no header the error shows.
constexpr std::size_t shown_line_bytes = 80;

// A NUL byte would end the message where it is printed.
std::string shown_first_line(std::string_view line) {
  std::string shown;
  for (char c : line.substr(0, shown_line_bytes))
    shown += c == '\0' ? std::string("\\0") : std::string(1, c);
  if (line.size() > shown_line_bytes) shown += "...";
  return shown;
}

// Non-blocking for the open alone, so that a FIFO given by mistake is refused at once; regular
// files never wait anyway.
int open_regular(const std::string& path, struct stat& info, std::string& error) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    error = path + ": " + std::strerror(errno);
    return -1;
  }
  if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    error = path + ": not a regular file";
    ::close(fd);
    return -1;
  }
  return fd;
}

// The first line, from the first max_line_bytes alone, and where the second one starts.
bool read_first_line(int fd, std::string& line, off_t& next, std::string& why) {
  std::string head(max_line_bytes, '\0');
  ssize_t got;
  do got = pread(fd, head.data(), head.size(), 0);
  while (got < 0 && errno == EINTR);
  if (got < 0) {
    why = std::strerror(errno);
    return false;
  }
  head.resize(static_cast<std::size_t>(got));
  const std::size_t newline = head.find('\n');
  line = head.substr(0, newline);
  next = static_cast<off_t>(newline == std::string::npos ? head.size() : newline + 1);
  return true;
}

void stop_following(ReplaySource& source, ReplayNews& news, const std::string& why) {
  source.stopped = true;
  news.notice = "stallviz: log " + source.path + ": " + why + "; no longer followed\n";
}

// From the start of the open file again: the line it left unfinished is lost, and the samples
// that follow belong to another run.
void restart_file(ReplaySource& source, ReplayNews& news, const LogRowSink& sink) {
  if (drop_unfinished_line(source.lines)) ++news.skipped;
  source.offset = 0;
  source.at_file_start = true;
  news.reopened = true;
  LogRow end{};
  end.kind = LogRowKind::run_end;
  sink(end);
}

// A first line like the log's own header is passed over; one of other series ends the
// following, since its cells would land in the wrong series.
bool passed_as_header(ReplaySource& source, std::string_view line, ReplayNews& news) {
  SeriesChoice columns;
  if (!parse_log_header(line, columns)) return false;
  if (!same_choice(columns, source.columns))
    stop_following(source, news, "replaced by a log of other series");
  return true;
}

void take_line(ReplaySource& source, std::string_view line, ReplayNews& news,
               const LogRowSink& sink) {
  if (source.stopped || line.empty() || line == "\r") return;  // a blank line is no row
  const bool first = source.at_file_start;
  source.at_file_start = false;
  if (first && passed_as_header(source, line, news)) return;
  LogRow row;
  if (!parse_log_row(line, source.columns.count, row)) {
    ++news.skipped;
    return;
  }
  if (row.kind == LogRowKind::sample) ++news.samples;
  sink(row);
}

// The same name now names another file: it is opened, and read from its start.
bool reopen_by_name(ReplaySource& source, ReplayNews& news, const LogRowSink& sink) {
  struct stat info;
  std::string error;
  const int fd = open_regular(source.path, info, error);
  if (fd < 0) {
    stop_following(source, news, "replaced by what cannot be read (" + error + ")");
    return false;
  }
  ::close(source.fd);
  source.fd = fd;
  source.device = info.st_dev;
  source.inode = info.st_ino;
  restart_file(source, news, sink);
  return true;
}

// At the end of the open file: true when there is a file to read from its start.
bool next_file(ReplaySource& source, ReplayNews& news, const LogRowSink& sink) {
  struct stat own;
  if (fstat(source.fd, &own) == 0 && own.st_size < source.offset) {
    restart_file(source, news, sink);
    return true;
  }
  struct stat named;
  if (stat(source.path.c_str(), &named) != 0) return false;  // gone for now: the open one stays
  if (named.st_dev == source.device && named.st_ino == source.inode) return false;
  return reopen_by_name(source, news, sink);
}

}  // namespace

ReplaySource::~ReplaySource() { close_replay_source(*this); }

void close_replay_source(ReplaySource& source) {
  if (source.fd >= 0) ::close(source.fd);
  source.fd = -1;
}

bool open_replay_source(ReplaySource& source, const std::string& path, std::string& error) {
  struct stat info;
  const int fd = open_regular(path, info, error);
  if (fd < 0) return false;
  std::string first_line, why;
  off_t next = 0;
  SeriesChoice columns;
  const bool read = read_first_line(fd, first_line, next, why);
  if (!read || !parse_log_header(first_line, columns)) {
    error = path + ": " +
            (read ? "not a stallviz log (first line '" + shown_first_line(first_line) + "')" : why);
    ::close(fd);
    return false;
  }
  close_replay_source(source);
  source.path = path;
  source.columns = columns;
  source.fd = fd;
  source.device = info.st_dev;
  source.inode = info.st_ino;
  source.offset = next;
  drop_unfinished_line(source.lines);
  source.at_file_start = false;
  source.stopped = false;
  source.buffer.resize(read_piece_bytes);
  return true;
}

// Another file is taken up at most once a read, so that a name replaced over and over cannot
// keep one read going.
ReplayNews read_replay(ReplaySource& source, std::size_t budget, const LogRowSink& sink) {
  ReplayNews news;
  const std::function<void(std::string_view)> line = [&](std::string_view text) {
    take_line(source, text, news, sink);
  };
  bool switched = false;
  while (source.fd >= 0 && !source.stopped && news.bytes < budget) {
    const std::size_t want = std::min(source.buffer.size(), budget - news.bytes);
    const ssize_t got = pread(source.fd, source.buffer.data(), want, source.offset);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      stop_following(source, news, std::strerror(errno));
      break;
    }
    if (got == 0) {
      if (switched || !next_file(source, news, sink)) break;
      switched = true;
      continue;
    }
    source.offset += got;
    news.bytes += static_cast<std::size_t>(got);
    news.skipped += static_cast<long>(
        split_lines(source.lines, {source.buffer.data(), static_cast<std::size_t>(got)}, line));
  }
  return news;
}
