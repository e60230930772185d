// SPDX-License-Identifier: MIT
// Child cgroups for the end-to-end tests: made below the cgroup2 mount, optionally with busy
// processes pinned to one CPU inside (more runnable tasks than the CPU serves, so they stall
// each other), and removed with them at the end.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <string>
#include <vector>

#include "tests/support/csv_lines.h"

class TestCgroup {
 public:
  TestCgroup();  // right below the cgroup2 mount
  // Below another test cgroup, which must outlive it.
  TestCgroup(const TestCgroup& parent, const std::string& name);
  TestCgroup(const TestCgroup&) = delete;
  TestCgroup& operator=(const TestCgroup&) = delete;
  ~TestCgroup();

  // False, with the reason, where there is no cgroup2 mount or no permission to make one.
  bool ready() const { return !path_.empty(); }
  const std::string& why_not() const { return why_not_; }
  const std::string& path() const { return path_; }  // absolute
  const std::string& name() const { return name_; }  // below the mount

  // Busy processes inside, pinned to `cpu` (by default the highest this process may use).
  void start_spinners(int count);
  void start_spinners(int count, std::size_t cpu);
  void stop_spinners();
  bool write(const std::string& file, const std::string& text);
  bool remove();
  // After remove(): the cgroup made again under the same name, as a service restart makes it.
  bool make_again();

 private:
  std::string path_;
  std::string removed_path_;
  std::string name_;
  std::string why_not_;
  std::vector<pid_t> spinners_;
};

// A busy process outside any test cgroup, pinned to one CPU; killed when destroyed.
class Spinner {
 public:
  explicit Spinner(std::size_t cpu);
  Spinner(const Spinner&) = delete;
  Spinner& operator=(const Spinner&) = delete;
  ~Spinner();

 private:
  pid_t pid_ = -1;
};

// Of the CPUs this process may use, the one that was idle longest over `seconds` of
// /proc/stat: busy processes pinned there compete with each other, not with the machine's load.
// `idle_share`, where given, gets the share of those seconds it was idle (0 to 1).
std::size_t quietest_allowed_cpu(double seconds = 0.5, double* idle_share = nullptr);

// The whole text of a file; "" when it cannot be read.
std::string file_text(const std::string& path);

// The "some avg10" of /proc/pressure/cpu; -1 when unreadable.
double machine_cpu_some_avg10();

// The cpu column of a console sample line ("    4.0       32.47%        0.00% ..."); -1 for
// other lines.
double cpu_of_sample_line(const std::string& line);
