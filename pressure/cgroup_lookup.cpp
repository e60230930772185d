// SPDX-License-Identifier: MIT
// Resolving STALLVIZ_CGROUP: the cgroup2 mount from mountinfo, "self" from /proc/self/cgroup,
// lexical path checks, then the directory's file system and its pressure files.
#include "pressure/cgroup_lookup.h"

#include <linux/magic.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>
#include <vector>

#include "pressure/resources.h"

namespace {

std::vector<std::string> split(const std::string& text, char separator) {
  std::vector<std::string> pieces;
  std::string piece;
  std::istringstream stream(text);
  while (std::getline(stream, piece, separator)) pieces.push_back(piece);
  return pieces;
}

// mountinfo writes a space, tab, newline or backslash in a path as a three-digit octal escape.
std::string unescape_mount_path(const std::string& field) {
  std::string path;
  for (std::size_t i = 0; i < field.size(); ++i) {
    const bool escape = field[i] == '\\' && i + 3 < field.size() && field[i + 1] >= '0' &&
                        field[i + 1] <= '3' && field[i + 2] >= '0' && field[i + 2] <= '7' &&
                        field[i + 3] >= '0' && field[i + 3] <= '7';
    if (!escape) {
      path += field[i];
      continue;
    }
    path += static_cast<char>((field[i + 1] - '0') * 64 + (field[i + 2] - '0') * 8 +
                              (field[i + 3] - '0'));
    i += 3;
  }
  return path;
}

// A mountinfo line: id, parent, device, root, mount point, options, optional fields, "-",
// file system type, source, super options.
std::string cgroup2_mount_of_line(const std::string& line) {
  std::vector<std::string> fields = split(line, ' ');
  for (std::size_t i = 5; i + 1 < fields.size(); ++i)
    if (fields[i] == "-") return fields[i + 1] == "cgroup2" ? unescape_mount_path(fields[4]) : "";
  return "";
}

std::string read_file(const char* path) {
  std::ifstream file(path);
  std::ostringstream text;
  text << file.rdbuf();
  return text.str();
}

bool within(const std::string& path, const std::string& root) {
  if (root == "/") return true;
  return path.compare(0, root.size(), root) == 0 &&
         (path.size() == root.size() || path[root.size()] == '/');
}

bool has_dot_dot(const std::string& value) {
  for (const std::string& piece : split(value, '/'))
    if (piece == "..") return true;
  return false;
}

std::string cgroup_below(const std::string& directory, const std::string& mount) {
  if (!within(directory, mount)) return directory;
  std::string below = mount == "/" ? directory : directory.substr(mount.size());
  if (below.empty()) return "/";
  return below.substr(1);
}

std::string quoted(const std::string& value) { return "STALLVIZ_CGROUP='" + value + "'"; }

bool is_cgroup2_directory(const std::string& directory, std::string& why) {
  struct stat status {};
  struct statfs file_system {};
  if (stat(directory.c_str(), &status) != 0 || statfs(directory.c_str(), &file_system) != 0) {
    why = std::strerror(errno);
    return false;
  }
  if (!S_ISDIR(status.st_mode)) {
    why = "not a directory";
    return false;
  }
  if (file_system.f_type != CGROUP2_SUPER_MAGIC) {
    why = "not on a cgroup2 file system";
    return false;
  }
  return true;
}

bool has_pressure_file(const PressureSource& source) {
  for (const PsiResource& resource : psi_resources)
    if (access(pressure_file_path(source, resource).c_str(), R_OK) == 0) return true;
  return false;
}

std::string pressure_file_list(const PressureSource& source) {
  std::string list;
  for (const PsiResource& resource : psi_resources)
    list += (list.empty() ? "" : ", ") + pressure_file_name(source, resource);
  return list;
}

}  // namespace

std::string cgroup2_mount_point(const std::string& mountinfo) {
  for (const std::string& line : split(mountinfo, '\n')) {
    std::string mount = cgroup2_mount_of_line(line);
    if (!mount.empty()) return mount;
  }
  return "";
}

std::string own_cgroup2_mount() { return cgroup2_mount_point(read_file("/proc/self/mountinfo")); }

std::string unified_cgroup_path(const std::string& own_cgroups) {
  for (const std::string& line : split(own_cgroups, '\n'))
    if (line.compare(0, 3, "0::") == 0 && line.size() > 3) return line.substr(3);
  return "";
}

std::string normal_path(const std::string& path) {
  std::vector<std::string> kept;
  for (const std::string& piece : split(path, '/')) {
    if (piece.empty() || piece == ".") continue;
    if (piece == "..") {
      if (!kept.empty()) kept.pop_back();
      continue;
    }
    kept.push_back(piece);
  }
  std::string normal;
  for (const std::string& piece : kept) normal += "/" + piece;
  return normal.empty() ? "/" : normal;
}

bool locate_cgroup(const std::string& value, const CgroupSystemView& view, CgroupPlace& place,
                   std::string& error) {
  const std::string found_mount = cgroup2_mount_point(view.mountinfo);
  if (found_mount.empty()) {
    error = quoted(value) + ": no cgroup2 file system is mounted";
    return false;
  }
  const std::string mount = normal_path(found_mount);
  std::string below = value;
  if (value == "self") {
    below = unified_cgroup_path(view.own_cgroups);
    if (below.empty()) {
      error = quoted(value) + ": /proc/self/cgroup names no cgroup v2 path";
      return false;
    }
  }
  const bool absolute = value != "self" && !value.empty() && value[0] == '/';
  place.directory = normal_path(absolute ? value : mount + "/" + below);
  if ((!absolute || has_dot_dot(value)) && !within(place.directory, mount)) {
    error = quoted(value) + ": the path leaves the cgroup2 mount at " + mount;
    return false;
  }
  place.cgroup = cgroup_below(place.directory, mount);
  return true;
}

bool resolve_cgroup(const std::string& value, PressureSource& source, std::string& error) {
  CgroupSystemView view{read_file("/proc/self/mountinfo"), read_file("/proc/self/cgroup")};
  CgroupPlace place;
  if (!locate_cgroup(value, view, place, error)) return false;
  std::string why;
  if (!is_cgroup2_directory(place.directory, why)) {
    error = quoted(value) + ": " + place.directory + " is not a cgroup v2 directory (" + why + ")";
    return false;
  }
  PressureSource found = cgroup_pressure_source(place.directory, place.cgroup);
  if (!has_pressure_file(found)) {
    error = quoted(value) + ": no pressure files (" + pressure_file_list(found) + ") in " +
            place.directory;
    return false;
  }
  source = found;
  return true;
}
