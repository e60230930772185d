// SPDX-License-Identifier: MIT
// The CSV log: header check on an existing file, one row per sample, one "shutdown" row at
// the end. Also the parent-directory creation shared with the PNG writer.
#pragma once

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
  // Caller holds logger_mutex. Does nothing when no file is open. A row the file refuses is
  // counted; a row it takes only in part has its rest written before the next one.
  void write_row(const std::vector<std::string>& values, const char* event);
  // Takes logger_mutex; only the first call after an open writes the "shutdown" row, retried
  // for a while when the file refuses it. Returns the lines for standard error that are still
  // due, with the count of rows that could not be written; "" when there are none.
  std::string close();
  // Caller holds logger_mutex. The lines for standard error since the last call: writing has
  // started failing, or works again.
  std::string take_notices();

  bool is_open() const { return fd_ >= 0; }
  std::string header() const;

 private:
  bool start_file(const std::string& expected, std::string& first_line);
  bool write_unwritten();
  bool put_line(const std::string& line);
  void cut_back_begun_line();
  void cut_back(std::size_t count);
  std::string format_row(const std::vector<std::string>& values, const char* event) const;
  void note_failure(int error_number);
  void note_success();
  void write_shutdown_and_close();

  int fd_ = -1;
  std::string path_;
  std::string app_name_;
  std::vector<std::string> columns_;
  bool closed_ = true;
  // Bytes that must reach the file before the next row: the rest of a line it took in part, or
  // a header or line end that could not be written yet.
  std::string unwritten_;
  // The whole line whose first bytes are in the file while its rest is in unwritten_; empty
  // when no line is begun. A begun row already counts as written.
  std::string begun_line_;
  bool begun_row_ = false;
  bool size_limited_ = false;  // the last write failed with EFBIG
  bool failing_ = false;
  long lost_rows_ = 0;
  std::string notices_;
};

// Creates each missing directory on the way to a file; failures are ignored.
void make_parent_directories(const std::string& path);
