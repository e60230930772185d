// The process's pressure source and the names of its files.
#include "pressure/pressure_source.h"

#include "pressure/resources.h"

PressureSource pressure_source;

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
