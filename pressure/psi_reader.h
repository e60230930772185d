// SPDX-License-Identifier: MIT
// Reading the Linux pressure stall information files: through a descriptor opened for the one
// call, or through one kept open between calls that notices as well when a file comes or goes.
// Only regular files are read (the kernel's pressure files are), of each at most its first 64 kB.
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

struct PressureFiles;
struct PressureSource;

// 0 when a complete "some" line was parsed, -1 otherwise. A file that cannot be opened, or is
// not a regular file, leaves `out` untouched.
int read_psi(const char* resource, PsiReading& out, const std::string& directory);

// What reading one pressure file found: a complete "some" line, a file without one, no such
// (regular) file, or one the process may not open.
enum class PsiFileRead { parsed, incomplete, missing, denied };

// The file at `path`, read and parsed as read_psi does.
PsiFileRead read_psi_file(const std::string& path, PsiReading& out);

// read_psi for the resource at `resource` in the table, from `source`, through the descriptor
// `files` keeps for it: opened on first use and read again from its start. It is opened anew
// when a read through it fails, when its file (other than the kernel's own) has lost its last
// name, and when `source` is not the one `files` was opened from; a call gives what read_psi
// would.
int read_psi_kept(PressureFiles& files, int resource, PsiReading& out,
                  const PressureSource& source);
void close_pressure_files(PressureFiles& files);

// The raw "avg10=" token of the first line of every resource's file, in table order; "" where
// there is none, or where it is not a plain decimal number (or nan or inf). Each file name is
// followed by `file_suffix` (".pressure" in a cgroup).
std::vector<std::string> read_avg10_texts(const std::string& directory,
                                          const std::string& file_suffix = "");
