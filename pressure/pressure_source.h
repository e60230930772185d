// Where the pressure files are read from, and what the texts call that place: the machine's
// /proc/pressure, or one cgroup's directory. The live watch, the selftest and the CSV log's
// sampler all read through the process's one source.
#pragma once

#include <string>

struct PsiResource;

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

// The process's source. Changed, if at all, before the background worker starts: the worker
// keeps the copy it was given.
extern PressureSource pressure_source;
