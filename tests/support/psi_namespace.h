// SPDX-License-Identifier: MIT
// Feeding the real binary chosen pressure data: a fixture directory of pressure files, bound
// over /proc/pressure in a private mount namespace for the one command.
#pragma once

#include <string>
#include <vector>

class PsiFixture {
 public:
  PsiFixture();  // an empty temporary directory
  PsiFixture(const PsiFixture&) = delete;
  PsiFixture& operator=(const PsiFixture&) = delete;
  ~PsiFixture();

  const std::string& path() const { return path_; }
  void write(const std::string& resource, const std::string& content);
  void remove(const std::string& resource);
  // cpu, memory and io with plausible contents.
  void write_typical();

 private:
  std::string path_;
};

// Whether this machine lets us bind over /proc/pressure in a private mount namespace
// (unshare -m as root, unshare -rm as a user); probed once. `why` tells what failed.
bool psi_namespace_available(std::string* why = nullptr);

// The command line that runs argv with `fixture_dir` bound over /proc/pressure.
std::vector<std::string> with_psi_directory(const std::string& fixture_dir,
                                            const std::vector<std::string>& argv);

// A fresh temporary directory under `base` (removed by the caller or left there).
std::string make_temp_dir(const char* tag, const char* base = "/tmp");

// A base for temporary files that no write waits on a disk for: /dev/shm where it is there.
const char* memory_temp_base();
