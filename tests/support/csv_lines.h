// SPDX-License-Identifier: MIT
// Reading a CSV log or any text file back in a test: its lines, the event column of a row,
// and waiting until the file has grown to a number of lines.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

std::vector<std::string> read_lines(const std::string& path);
std::vector<std::string> lines_of(const std::string& text);
std::string read_file(const std::string& path);
void write_file(const std::string& path, const std::string& content);

// The event column of a CSV data line ("" for anything else).
std::string event_of(const std::string& line);
int count_events(const std::vector<std::string>& lines, const std::string& event);

// Everything after the timestamp: "stallviz,sample,1.25,0.50,3.00".
std::string without_timestamp(const std::string& line);

bool wait_for_lines(const std::string& path, std::size_t count, double timeout_seconds);

bool file_exists(const std::string& path);
