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

// 0 when a complete line of the `required` kind was parsed, -1 otherwise. A file that cannot
// be opened, or is not a regular file, leaves `out` untouched.
int read_psi(const char* resource, PsiReading& out, const std::string& directory,
             PsiLineKind required = PsiLineKind::some);

// What reading one pressure file found: a complete "some" line, a file without one, no such
// (regular) file, or one the process may not open.
enum class PsiFileRead { parsed, incomplete, missing, denied };

// The file at `path`, read and parsed as read_psi does.
PsiFileRead read_psi_file(const std::string& path, PsiReading& out);

// Whether the descriptor's file, read from its start, holds a complete "some" line: what a
// kernel pressure file holds, and a sysctl or other /proc file bound over one does not.
bool holds_pressure_lines(int fd);

// What read_psi_kept gives for a kernel file whose cgroup was removed (ENODEV): the cgroup is
// gone, even where one was made again under its name.
constexpr int psi_file_gone = -2;

// read_psi for the resource at `resource` in the table, from `source`, through the descriptor
// `files` keeps for it: opened on first use and read again from its start. It is opened anew
// when a read through it fails, when its file (other than the kernel's own) has lost its last
// name, and when `source` is not the one `files` was opened from; a call gives what read_psi
// would with the resource's own line required. After -1, a descriptor still kept means the
// file was read but held no such line; otherwise errno tells why it could not be read. A read
// that finds its cgroup gone closes the descriptor and gives psi_file_gone; the next call opens
// the path anew.
int read_psi_kept(PressureFiles& files, int resource, PsiReading& out,
                  const PressureSource& source);
void close_pressure_files(PressureFiles& files);

// EMFILE or ENFILE when the last open of one of the files failed for want of descriptors; 0
// otherwise.
int descriptor_shortage(const PressureFiles& files);

// The raw "avg10=" token of the first line of every core resource's file, in table order; ""
// where there is none, or where it is not a plain decimal number (or nan or inf). Each file name
// is followed by `file_suffix` (".pressure" in a cgroup).
std::vector<std::string> read_avg10_texts(const std::string& directory,
                                          const std::string& file_suffix = "");
// The same, with `shortage` set to EMFILE or ENFILE when a file could not be opened for want of
// descriptors (and left as it is otherwise).
std::vector<std::string> read_avg10_texts(const std::string& directory,
                                          const std::string& file_suffix, int& shortage);

// The raw token after "<average>=" on the file's `line`: its first line for "some", the first
// line that starts with "full " for "full"; "" as for read_avg10_texts.
std::string read_average_text(const std::string& path, PsiLineKind line, PsiAverage average);
