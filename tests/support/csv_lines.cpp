// SPDX-License-Identifier: MIT
// Reading text files back in tests.
#include "tests/support/csv_lines.h"

#include <sys/stat.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

// Reads and writes whole text files for tests and picks fields out of comma-separated lines. A
// file that cannot be opened reads as no lines, so wait_for_lines can start before the file
// exists. A last line without a newline still counts as a line.
std::vector<std::string> read_lines(const std::string& path) {
  std::vector<std::string> lines;
  std::ifstream file(path, std::ios::binary);
  for (std::string line; std::getline(file, line);) lines.push_back(line);
  return lines;
}

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

std::string read_file(const std::string& path) {
  // Through rdbuf: GCC's null-dereference check misreads the istreambuf_iterator form.
  std::ifstream in(path, std::ios::binary);
  std::ostringstream content;
  content << in.rdbuf();
  return content.str();
}

void write_file(const std::string& path, const std::string& content) {
  // The temporary stream closes at the end of the statement, so the content can be read back at
  // once. Earlier content is replaced.
  std::ofstream(path, std::ios::binary) << content;
}

// Returns the third field: in "a,b,stall,4" the commas are at 1, 3 and 9, which gives 5 characters
// from position 4. Without a third comma the field runs to the end; with fewer than two the result
// is empty.
std::string event_of(const std::string& line) {
  std::string::size_type first = line.find(',');
  if (first == std::string::npos) return "";
  std::string::size_type second = line.find(',', first + 1);
  if (second == std::string::npos) return "";
  std::string::size_type third = line.find(',', second + 1);
  return line.substr(second + 1, third == std::string::npos ? third : third - second - 1);
}

int count_events(const std::vector<std::string>& lines, const std::string& event) {
  int n = 0;
  for (const std::string& line : lines) n += event_of(line) == event;
  return n;
}

std::string without_timestamp(const std::string& line) {
  std::string::size_type comma = line.find(',');
  return comma == std::string::npos ? line : line.substr(comma + 1);
}

bool wait_for_lines(const std::string& path, std::size_t count, double timeout_seconds) {
  auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(timeout_seconds);
  // Reads the whole file again on each round.
  while (read_lines(path).size() < count) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return true;
}

bool file_exists(const std::string& path) {
  struct stat info;
  return stat(path.c_str(), &info) == 0;
}
