// The CSV log: header check on an existing file, one row per sample, one "shutdown" row at
// the end. Also the parent-directory creation shared with the PNG writer.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

class CsvLogger {
 public:
  CsvLogger() = default;
  CsvLogger(const CsvLogger&) = delete;
  CsvLogger& operator=(const CsvLogger&) = delete;
  // Writes the "shutdown" row (without locking) when still open.
  ~CsvLogger();

  // The caller holds logger_mutex (or is alone). Stores app_name and columns even on failure.
  bool open(const std::string& path, const std::string& app_name,
            const std::vector<std::string>& columns, std::string& error_message);
  // Caller holds logger_mutex. Does nothing when no file is open.
  void write_row(const std::vector<std::string>& values, const char* event);
  // Takes logger_mutex; only the first call after an open writes the "shutdown" row.
  void close();

  bool is_open() const { return file_ != nullptr; }
  std::string header() const;

 private:
  void write_shutdown_and_close();

  std::FILE* file_ = nullptr;
  std::string app_name_;
  std::vector<std::string> columns_;
  bool closed_ = true;
};

// Creates each missing directory on the way to a file; failures are ignored.
void make_parent_directories(const std::string& path);
