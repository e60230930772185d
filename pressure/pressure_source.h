// SPDX-License-Identifier: MIT
// Where the pressure files are read from, and what the texts call that place: the machine's
// /proc/pressure, or one cgroup's directory. The live watch, the selftest and the CSV log's
// sampler all read through the process's one source; the live watch keeps its files open.
#pragma once

#include <string>

#include "pressure/resources.h"

struct PressureSource {
  std::string directory = "/proc/pressure";
  std::string file_suffix{};  // after each resource's file name: ".pressure" in a cgroup
  std::string shown_name = "/proc/pressure";  // where the texts say the pressure comes from
  std::string cgroup{};  // below the cgroup2 mount ("/" for its root); empty: the whole machine
};

// The cgroup v2 directory `directory`, which is `cgroup` below the cgroup2 mount.
PressureSource cgroup_pressure_source(const std::string& directory, const std::string& cgroup);

// "cpu" in /proc/pressure, "cpu.pressure" in a cgroup.
std::string pressure_file_name(const PressureSource& source, const PsiResource& resource);
std::string pressure_file_path(const PressureSource& source, const PsiResource& resource);

// "stallviz: cannot open the pressure files in /proc/pressure: Too many open files\n"
std::string format_open_failure(const PressureSource& source, int error);

// A pressure file kept open between reads; fd -1 while it is closed.
struct KeptPsiFile {
  int fd = -1;
  bool kernel_file = false;  // the kernel's own: a removed one fails its reads
  int open_error = 0;        // errno of the last open that failed; 0 after one that worked
};

// Descriptors kept open on the pressure files of one source, one per resource of the table.
// Closed when destroyed; never copied, so that no descriptor is closed twice.
struct PressureFiles {
  std::string directory;  // where the open descriptors were opened, and with which suffix
  std::string file_suffix;
  KeptPsiFile kept[psi_resource_count];

  PressureFiles() = default;
  PressureFiles(const PressureFiles&) = delete;
  PressureFiles& operator=(const PressureFiles&) = delete;
  ~PressureFiles();
};

// The process's source: set by STALLVIZ_CGROUP before the background worker starts, and on the
// main thread when a row of the cgroup ranking is chosen. The worker keeps the copy it was
// given at its start and opens its files anew for every sample, on its own thread.
extern PressureSource pressure_source;
// The live watch's descriptors (main thread only), opened from pressure_source on first use.
// Defined after pressure_source in pressure_source.cpp, so at exit its descriptors are closed
// first, before the source they were opened from is destroyed.
extern PressureFiles pressure_files;
