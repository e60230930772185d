// SPDX-License-Identifier: MIT
// The CSV log: header check of an existing file, appended rows with UTC timestamps, one
// "shutdown" row at the end; and the parent-directory creation the PNG writer shares.
#include "frame/csv_logger.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <ctime>
#include <thread>

#include "frame/frame_state.h"

namespace {

constexpr int header_buffer_size = 4096;
// Another run holds the lock only while it settles the header; an outside holder must not
// hold start-up longer than this.
constexpr int lock_attempts = 200;
constexpr auto lock_pause = std::chrono::milliseconds(10);
// A full disk at the end may clear a moment later: the shutdown row is tried for a second.
constexpr int shutdown_attempts = 10;
constexpr auto shutdown_pause = std::chrono::milliseconds(100);

enum class HeaderCheck { present, missing, mismatch };

struct ExistingStart {
  HeaderCheck check = HeaderCheck::missing;
  std::string first_line;
  bool ends_with_newline = true;
};

void strip_line_end(std::string& line) {
  while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) line.pop_back();
}

// The first line as read from the first 4095 bytes, NUL bytes and all.
bool read_first_line(int fd, std::string& line) {
  char buffer[header_buffer_size];
  ssize_t got = read(fd, buffer, sizeof buffer - 1);
  if (got <= 0) return false;
  const char* start = buffer;
  const char* end = static_cast<const char*>(std::memchr(start, '\n', static_cast<size_t>(got)));
  line.assign(start, end ? end : start + got);
  strip_line_end(line);
  return true;
}

bool last_byte_is_newline(int fd, off_t size) {
  char last = '\n';
  return size == 0 || pread(fd, &last, 1, size - 1) != 1 || last == '\n';
}

// Only a regular file is read: opening a FIFO for reading would wait for a writer forever.
ExistingStart check_existing_start(const std::string& path, const std::string& header) {
  ExistingStart start;
  int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return start;
  struct stat info;
  if (fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && read_first_line(fd, start.first_line)) {
    start.check = start.first_line == header ? HeaderCheck::present : HeaderCheck::mismatch;
    start.ends_with_newline = last_byte_is_newline(fd, info.st_size);
  }
  ::close(fd);
  return start;
}

// Non-blocking for the open alone: a FIFO without a reader then fails at once (ENXIO)
// instead of holding start-up until a reader appears.
int open_for_append(const std::string& path) {
  int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_NONBLOCK | O_CLOEXEC, 0666);
  if (fd >= 0) fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  return fd;
}

bool is_regular(int fd) {
  struct stat info;
  return fstat(fd, &info) == 0 && S_ISREG(info.st_mode);
}

// True when the lock was taken; after lock_attempts the caller goes on without it.
bool lock_briefly(int fd) {
  for (int attempt = 0; attempt < lock_attempts; ++attempt) {
    if (flock(fd, LOCK_EX | LOCK_NB) == 0) return true;
    if (errno != EWOULDBLOCK && errno != EINTR) return false;
    std::this_thread::sleep_for(lock_pause);
  }
  return false;
}

// How much of `text` the file took; errno tells why when it is not all of it.
std::size_t write_all(int fd, const std::string& text) {
  std::size_t sent = 0;
  while (sent < text.size()) {
    ssize_t n = ::write(fd, text.data() + sent, text.size() - sent);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      if (n == 0) errno = ENOSPC;
      break;
    }
    sent += static_cast<std::size_t>(n);
  }
  return sent;
}

// A NUL byte would end the message where it is printed.
std::string shown_line(const std::string& line) {
  std::string shown;
  for (char c : line) shown += c == '\0' ? std::string("\\0") : std::string(1, c);
  return shown;
}

std::string utc_timestamp() {
  std::time_t now = std::time(nullptr);
  std::tm parts{};
  gmtime_r(&now, &parts);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &parts);
  return text;
}

void make_directory(const std::string& prefix) {
  if (!prefix.empty() && prefix != ".") mkdir(prefix.c_str(), 0777);
}

}  // namespace

CsvLogger::~CsvLogger() {
  if (fd_ >= 0 && !closed_) write_shutdown_and_close();
}

std::string CsvLogger::header() const {
  std::string text = "timestamp,app,event";
  for (const std::string& column : columns_) text += "," + column;
  return text;
}

bool CsvLogger::open(const std::string& path, const std::string& app_name,
                     const std::vector<std::string>& columns, std::string& error_message) {
  app_name_ = app_name;
  columns_ = columns;
  path_ = path;
  make_parent_directories(path);
  const std::string expected = header();
  const ExistingStart existing = check_existing_start(path, expected);
  std::string first_line = existing.first_line;
  if (existing.check != HeaderCheck::mismatch) {
    fd_ = open_for_append(path);
    if (fd_ < 0) {
      error_message = "cannot open logging file " + path + ": " + std::strerror(errno);
      return false;
    }
    if (start_file(expected, first_line)) {
      closed_ = false;
      return true;
    }
    ::close(fd_);
    fd_ = -1;
  }
  error_message = "logging file " + path + " exists with different header '" +
                  shown_line(first_line) + "', expected '" + expected +
                  "'; refusing to append/truncate";
  return false;
}

// The header, or the line end an existing file lacks, is decided and written under the file's
// lock: two runs creating the same log at once then give it one header, and a file that got
// content meanwhile is checked again. False (file untouched) when that content differs.
bool CsvLogger::start_file(const std::string& expected, std::string& first_line) {
  if (!is_regular(fd_)) {
    unwritten_ = expected + "\n";
    write_unwritten();
    return true;
  }
  const bool locked = lock_briefly(fd_);
  ExistingStart start = check_existing_start(path_, expected);
  first_line = start.first_line;
  if (start.check == HeaderCheck::missing) unwritten_ = expected + "\n";
  if (start.check == HeaderCheck::present && !start.ends_with_newline) unwritten_ = "\n";
  if (start.check != HeaderCheck::mismatch) write_unwritten();
  if (locked) flock(fd_, LOCK_UN);
  return start.check != HeaderCheck::mismatch;
}

// True when nothing is left over from before.
bool CsvLogger::write_unwritten() {
  if (unwritten_.empty()) return true;
  const std::size_t sent = write_all(fd_, unwritten_);
  const int error = errno;
  if (sent > 0 && begun_line_.empty()) {
    begun_line_ = unwritten_;  // the header, begun only now
    begun_row_ = false;
  }
  unwritten_.erase(0, sent);
  if (unwritten_.empty()) {
    begun_line_.clear();
    note_success();
    return true;
  }
  note_failure(error);
  if (error == EFBIG) cut_back_begun_line();
  return false;
}

// Each line goes out in one write. False when the file took none of it; when it took a part,
// the rest is kept to go out first next time, so no line is ever cut or glued to another.
bool CsvLogger::put_line(const std::string& line) {
  if (!write_unwritten()) return false;
  std::size_t sent = write_all(fd_, line);
  if (sent == line.size()) {
    note_success();
    return true;
  }
  const int error = errno;
  note_failure(error);
  if (sent == 0) return false;
  if (error == EFBIG) {
    cut_back(sent);
    return false;
  }
  unwritten_ = line.substr(sent);
  begun_line_ = line;
  begun_row_ = true;
  return true;
}

// A file size limit does not go away as a full disk may: a line begun is cut back to its
// start, so the file ends in whole lines. A row is lost then; the header goes out whole later.
void CsvLogger::cut_back_begun_line() {
  cut_back(begun_line_.size() - unwritten_.size());
  if (begun_row_) {
    unwritten_.clear();
    ++lost_rows_;
  } else {
    unwritten_ = begun_line_;
  }
  begun_line_.clear();
}

// Takes the last `count` bytes off the file: the start of a line this logger wrote last.
void CsvLogger::cut_back(std::size_t count) {
  size_limited_ = true;
  struct stat info;
  if (fstat(fd_, &info) != 0 || !S_ISREG(info.st_mode)) return;
  const off_t tail = static_cast<off_t>(count);
  if (info.st_size < tail) return;
  const int cut = ftruncate(fd_, info.st_size - tail);
  (void)cut;  // a file that cannot even be cut keeps the line's start, as before
}

void CsvLogger::note_failure(int error_number) {
  if (failing_) return;
  failing_ = true;
  notices_ +=
      "error: cannot write logging file " + path_ + ": " + std::strerror(error_number) + "\n";
}

void CsvLogger::note_success() {
  size_limited_ = false;
  if (!failing_) return;
  failing_ = false;
  notices_ += "error: logging file " + path_ + " written again\n";
}

std::string CsvLogger::take_notices() {
  std::string notices;
  notices.swap(notices_);
  return notices;
}

std::string CsvLogger::format_row(const std::vector<std::string>& values, const char* event) const {
  std::string row = utc_timestamp() + "," + app_name_ + "," + event;
  for (std::size_t i = 0; i < columns_.size(); ++i) {
    row += ",";
    if (i < values.size()) row += values[i];
  }
  row += "\n";
  return row;
}

void CsvLogger::write_row(const std::vector<std::string>& values, const char* event) {
  if (fd_ < 0) return;
  if (!put_line(format_row(values, event))) ++lost_rows_;
}

std::string CsvLogger::close() {
  std::lock_guard<std::mutex> lock(logger_mutex);
  if (fd_ >= 0 && !closed_) write_shutdown_and_close();
  std::string notices = take_notices();
  if (lost_rows_ > 0) {
    notices += "error: logging file " + path_ + ": " + std::to_string(lost_rows_) +
               (lost_rows_ == 1 ? " row" : " rows") + " could not be written\n";
    lost_rows_ = 0;
  }
  return notices;
}

// The last row is worth a short wait: it is the only one that tells how the run ended. A file
// size limit will not lift in that time.
void CsvLogger::write_shutdown_and_close() {
  const std::string row = format_row({}, "shutdown");
  bool taken = put_line(row);
  for (int attempt = 1;
       attempt < shutdown_attempts && !(taken && unwritten_.empty()) && !size_limited_; ++attempt) {
    std::this_thread::sleep_for(shutdown_pause);
    if (taken) {
      write_unwritten();
    } else {
      taken = put_line(row);
    }
  }
  if (!taken || !unwritten_.empty()) ++lost_rows_;  // missing, or left cut in the file
  ::close(fd_);
  fd_ = -1;
  closed_ = true;
}

// Walks the directory part of `path`, creating every prefix ending before a "/" and the whole
// directory part itself; "/file" and "file" have nothing to create.
void make_parent_directories(const std::string& path) {
  std::string::size_type last_slash = path.rfind('/');
  if (last_slash == std::string::npos || last_slash == 0) return;
  std::string prefix;
  for (std::string::size_type i = 0; i < last_slash; ++i) {
    if (path[i] != '/') {
      prefix += path[i];
    } else if (prefix.empty()) {
      prefix = "/";
    } else {
      make_directory(prefix);
      prefix += "/";
    }
  }
  make_directory(prefix);
}
