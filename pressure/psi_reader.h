// Reading the Linux pressure stall information files. Stateless: every call opens, reads and
// closes the file again, so a file that comes or goes is noticed on the next call.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "pressure/psi_line_parse.h"

struct PsiReading {
  double some_avg10 = 0;
  double some_avg60 = 0;
  double some_avg300 = 0;
  double full_avg10 = 0;
  double full_avg60 = 0;
  double full_avg300 = 0;
  std::uint64_t some_total = 0;
  std::uint64_t full_total = 0;
  std::int32_t has_full = 0;
};

enum class PsiAverage { avg10, avg60, avg300 };

// One average of one line of a reading.
double psi_average(const PsiReading& reading, PsiLineKind line, PsiAverage average);

// 0 when a complete "some" line was parsed, -1 otherwise. A file that cannot be opened, or is
// not a regular file, leaves `out` untouched; of a longer one only the first 64 kB are read.
int read_psi(const char* resource, PsiReading& out, const std::string& directory);

// The raw "avg10=" token of the first line of every resource's file, in table order; "" where
// there is none, or where it is not a plain decimal number (or nan or inf). Each file name is
// followed by `file_suffix` (".pressure" in a cgroup).
std::vector<std::string> read_avg10_texts(const std::string& directory,
                                          const std::string& file_suffix = "");
