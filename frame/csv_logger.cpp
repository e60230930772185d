// The CSV log: header check of an existing file, appended rows with UTC timestamps, one
// "shutdown" row at the end; and the parent-directory creation the PNG writer shares.
#include "frame/csv_logger.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>

#include "frame/frame_state.h"

namespace {

constexpr int header_buffer_size = 4096;

enum class HeaderCheck { present, missing, mismatch };

void strip_line_end(std::string& line) {
  while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) line.pop_back();
}

// Only a regular file is read: opening a FIFO for reading would wait for a writer forever.
HeaderCheck check_existing_header(const std::string& path, const std::string& header,
                                  std::string& first_line) {
  struct stat info;
  if (stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return HeaderCheck::missing;
  std::FILE* file = std::fopen(path.c_str(), "r");
  if (!file) return HeaderCheck::missing;
  char line[header_buffer_size];
  bool read = std::fgets(line, sizeof line, file) != nullptr;
  std::fclose(file);
  if (!read) return HeaderCheck::missing;
  first_line = line;
  strip_line_end(first_line);
  return first_line == header ? HeaderCheck::present : HeaderCheck::mismatch;
}

// Non-blocking for the open alone: a FIFO without a reader then fails at once (ENXIO)
// instead of holding start-up until a reader appears.
std::FILE* open_for_append(const std::string& path) {
  int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_NONBLOCK | O_CLOEXEC, 0666);
  if (fd < 0) return nullptr;
  fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  std::FILE* file = fdopen(fd, "a");
  if (!file) {
    int saved = errno;
    ::close(fd);
    errno = saved;
  }
  return file;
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
  if (file_ && !closed_) write_shutdown_and_close();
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
  make_parent_directories(path);
  const std::string expected = header();
  std::string first_line;
  HeaderCheck check = check_existing_header(path, expected, first_line);
  if (check == HeaderCheck::mismatch) {
    error_message = "logging file " + path + " exists with different header '" + first_line +
                    "', expected '" + expected + "'; refusing to append/truncate";
    return false;
  }
  std::FILE* file = open_for_append(path);
  if (!file) {
    error_message = "cannot open logging file " + path + ": " + std::strerror(errno);
    return false;
  }
  file_ = file;
  closed_ = false;
  if (check == HeaderCheck::missing) {
    std::fprintf(file_, "%s\n", expected.c_str());
    std::fflush(file_);
  }
  return true;
}

void CsvLogger::write_row(const std::vector<std::string>& values, const char* event) {
  if (!file_) return;
  std::string row = utc_timestamp() + "," + app_name_ + "," + event;
  for (std::size_t i = 0; i < columns_.size(); ++i) {
    row += ",";
    if (i < values.size()) row += values[i];
  }
  row += "\n";
  std::fputs(row.c_str(), file_);
  std::fflush(file_);
}

void CsvLogger::close() {
  std::lock_guard<std::mutex> lock(logger_mutex);
  if (file_ && !closed_) write_shutdown_and_close();
}

void CsvLogger::write_shutdown_and_close() {
  write_row({}, "shutdown");
  std::fclose(file_);
  file_ = nullptr;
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
