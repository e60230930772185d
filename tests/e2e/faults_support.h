// SPDX-License-Identifier: MIT
// Shared pieces of the fault-injection tests: a private X server a test may kill or start at
// another depth, CSV log inspection, commands run with a folder made read-only, and a cgroup
// that allows one task.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

#include "tests/support/csv_lines.h"
#include "tests/support/process.h"

// An Xvfb of the test's own, so a test can kill it without taking the harness server along.
class PrivateXvfb {
 public:
  explicit PrivateXvfb(int depth = 24, const std::string& size = "1280x1024");
  PrivateXvfb(const PrivateXvfb&) = delete;
  PrivateXvfb& operator=(const PrivateXvfb&) = delete;
  ~PrivateXvfb();

  bool ready() const { return !display_.empty(); }
  const std::string& display() const { return display_; }  // ":N"
  void kill_now();
  // Starts twm with a configuration that places windows at once; false when it cannot run.
  bool start_twm();

 private:
  pid_t server_ = -1;
  pid_t wm_ = -1;
  std::string display_;
  std::string twmrc_;
};


// Points the test's own connections (and the programs it starts, which inherit it) at
// `display` for as long as it lives.
class DisplayOverride {
 public:
  explicit DisplayOverride(const std::string& display);
  DisplayOverride(const DisplayOverride&) = delete;
  DisplayOverride& operator=(const DisplayOverride&) = delete;
  ~DisplayOverride();

 private:
  std::string saved_;
};

// A cgroup in which only one task may run (pids.max 1, as a container at its limit has it):
// the program's own thread, and no worker beside it. Made below the pids controller's
// hierarchy (cgroup v1's, or the cgroup2 mount where its root hands the controller down).
class OneTaskCgroup {
 public:
  OneTaskCgroup();
  OneTaskCgroup(const OneTaskCgroup&) = delete;
  OneTaskCgroup& operator=(const OneTaskCgroup&) = delete;
  ~OneTaskCgroup();

  bool ready() const { return !path_.empty() && why_not_.empty(); }
  const std::string& why_not() const { return why_not_; }
  // argv run as the one task of the cgroup.
  std::vector<std::string> inside(const std::vector<std::string>& argv) const;

 private:
  std::string path_;
  std::string why_not_;
};

// Why a run under a descriptor limit tells nothing here, or "": the sanitizers' runtime needs
// descriptors of its own (UBSan tests memory through a pipe, and fails where none is left).
inline const char* descriptor_limits_unusable() {
#ifdef __SANITIZE_ADDRESS__
  return "the sanitizers' runtime needs descriptors of its own under a descriptor limit";
#else
  return "";
#endif
}

// How often `needle` occurs in `text`, overlapping occurrences included.
std::size_t count_of(const std::string& text, const std::string& needle);

// argv run in a private mount namespace where `folder` is bound read-only over itself.
std::vector<std::string> with_read_only_folder(const std::string& folder,
                                               const std::vector<std::string>& argv);

// argv run in a private mount namespace with a tmpfs of `kilobytes` mounted on `folder`; when
// it ends, the folder's contents are copied to `folder` + ".after", for the test to inspect.
// While it runs, the test reaches the folder as inside_folder(pid of the wrapper, folder).
std::vector<std::string> with_small_tmpfs(const std::string& folder, int kilobytes,
                                          const std::vector<std::string>& argv);
std::string inside_folder(pid_t wrapper, const std::string& folder);
// Whether a tmpfs can be mounted in a private mount namespace here; `why` tells what failed.
bool small_tmpfs_available(std::string* why = nullptr);

// argv run by the shell with a redirection of its standard descriptors, such as ">&-".
std::vector<std::string> with_redirection(const std::string& redirection,
                                          const std::vector<std::string>& argv);

// A data row as the program writes it: a UTC timestamp, "stallviz", the event and three cells.
bool is_whole_row(const std::string& line);
// The log holds the header, then whole rows only, and ends with a "shutdown" row: one for
// each run that wrote to it.
void expect_whole_log(const std::vector<std::string>& lines, int shutdown_rows = 1);

// The program's argv with these arguments.
std::vector<std::string> program(const std::vector<std::string>& args);

void sleep_seconds(double seconds);
