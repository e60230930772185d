// Reading the Linux pressure stall information files. Stateless: every call opens, reads and
// closes the file again, so a file that comes or goes is noticed on the next call.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

constexpr int psi_resource_count = 3;

// Resource order used by every per-resource array: 0 cpu, 1 memory, 2 io.
extern const char* const psi_resource_names[psi_resource_count];

// Where the kernel publishes the files; tests pass a fixture directory instead.
extern const char* const default_psi_directory;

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

// 0 when a complete "some" line was parsed, -1 otherwise. A file that cannot be opened, or is
// not a regular file, leaves `out` untouched; of a longer one only the first 64 kB are read.
int read_psi(const char* resource, PsiReading& out,
             const std::string& directory = default_psi_directory);

// The raw "avg10=" token of the first line of cpu, memory and io; "" where there is none, or
// where it is not a plain decimal number (or nan or inf).
std::vector<std::string> read_avg10_texts(const std::string& directory = default_psi_directory);
