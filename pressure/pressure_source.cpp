// SPDX-License-Identifier: MIT
// The process's pressure source, the names of its files, and the descriptors the live watch
// keeps open on it, in this order (their teardown at exit runs the other way).
#include "pressure/pressure_source.h"

#include <cstring>

#include "pressure/psi_reader.h"

PressureSource pressure_source;
PressureFiles pressure_files;

PressureFiles::~PressureFiles() { close_pressure_files(*this); }

PressureSource cgroup_pressure_source(const std::string& directory, const std::string& cgroup) {
  PressureSource source;
  source.directory = directory;
  source.file_suffix = ".pressure";
  source.shown_name = directory;
  source.cgroup = cgroup;
  return source;
}

std::string pressure_file_name(const PressureSource& source, const PsiResource& resource) {
  return resource.file_name + source.file_suffix;
}

std::string pressure_file_path(const PressureSource& source, const PsiResource& resource) {
  return source.directory + "/" + pressure_file_name(source, resource);
}

std::string format_open_failure(const PressureSource& source, int error) {
  return "stallviz: cannot open the pressure files in " + source.shown_name + ": " +
         std::strerror(error) + "\n";
}
