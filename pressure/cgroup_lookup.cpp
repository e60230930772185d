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

// Empty pieces are kept between two separators but not after a trailing one: "/a//b" split at '/'
// gives "", "a", "", "b". An empty text gives no pieces at all.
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
    // The bound on i + 3 makes sure all three digits are there, and a first digit of at most 3
    // keeps the value within one byte. A backslash that starts no such escape is copied as it
    // stands.
    const bool escape = field[i] == '\\' && i + 3 < field.size() && field[i + 1] >= '0' &&
                        field[i + 1] <= '3' && field[i + 2] >= '0' && field[i + 2] <= '7' &&
                        field[i + 3] >= '0' && field[i + 3] <= '7';
    if (!escape) {
      path += field[i];
      continue;
    }
    // For "\040" this is 0 * 64 + 4 * 8 + 0 = 32, a space.
    path += static_cast<char>((field[i + 1] - '0') * 64 + (field[i + 2] - '0') * 8 +
                              (field[i + 3] - '0'));
    // Skips the three digits; the loop's own step then passes the backslash.
    i += 3;
  }
  return path;
}

// A mountinfo line: id, parent, device, root, mount point, options, optional fields, "-",
// file system type, source, super options. False for a line that is no cgroup2 mount.
bool cgroup2_mount_of_line(const std::string& line, Cgroup2Mount& mount) {
  std::vector<std::string> fields = split(line, ' ');
  // The number of optional fields varies, so the "-" has to be searched for. Starting at 5 passes
  // the fields that are always there and means fields 3 and 4 exist once it is found; the bound
  // leaves room for the type after it.
  for (std::size_t i = 5; i + 1 < fields.size(); ++i) {
    if (fields[i] != "-") continue;
    if (fields[i + 1] != "cgroup2") return false;
    // Unescaped only after the split, or a space inside a path would have cut the field in two.
    mount = Cgroup2Mount{unescape_mount_path(fields[3]), unescape_mount_path(fields[4])};
    return true;
  }
  return false;
}

// A file that cannot be opened reads as "", which the callers then meet as no mounts or no cgroup
// path.
std::string read_file(const char* path) {
  std::ifstream file(path);
  std::ostringstream text;
  text << file.rdbuf();
  return text.str();
}

// The character after the prefix must end a component: "/a/bc" is not within "/a/b", while "/a/b"
// itself and "/a/b/c" are. "/" needs its own case because its slash is already part of the prefix.
bool within(const std::string& path, const std::string& root) {
  if (root == "/") return true;
  return path.compare(0, root.size(), root) == 0 &&
         (path.size() == root.size() || path[root.size()] == '/');
}

// Compares whole components, so a name such as "a..b" does not count.
bool has_dot_dot(const std::string& value) {
  for (const std::string& piece : split(value, '/'))
    if (piece == "..") return true;
  return false;
}

// With the mount at "/sys/fs/cgroup", "/sys/fs/cgroup/a/b" gives "a/b" and the mount itself gives
// "/".
std::string cgroup_below(const std::string& directory, const std::string& mount) {
  if (!within(directory, mount)) return directory;
  std::string below = mount == "/" ? directory : directory.substr(mount.size());
  if (below.empty()) return "/";
  return below.substr(1);
}

std::string quoted(const std::string& value) { return "STALLVIZ_CGROUP='" + value + "'"; }

// /proc/self/cgroup names the cgroup from the root of the process's cgroup namespace, and the
// mount's root field names the mount's top the same way. The cgroup is then the mount's point
// with the mount's root taken off the front; a root with ".." lies above the namespace, whose
// own place the process cannot name.
bool maps_below(const std::string& own, const Cgroup2Mount& mount, std::string& below) {
  if (mount.root == "/") {
    below = own;
    return true;
  }
  if (has_dot_dot(mount.root) || !within(own, mount.root)) return false;
  // Own "/x/y" under root "/x" leaves "/y", and own "/x" leaves "". The doubled or trailing slash
  // this brings when joined to the mount point is dropped by normal_path.
  below = own.substr(mount.root.size());
  return true;
}

// The mount the program's own cgroup lies in and the cgroup below it; false with the error.
bool locate_own_cgroup(const CgroupSystemView& view, const std::vector<Cgroup2Mount>& mounts,
                       std::string& mount, std::string& below, std::string& error) {
  const std::string own = unified_cgroup_path(view.own_cgroups);
  if (own.empty()) {
    error = "/proc/self/cgroup names no cgroup v2 path";
    return false;
  }
  // The first mount that shows the cgroup wins, which need not be the first in the list.
  for (const Cgroup2Mount& candidate : mounts) {
    if (!maps_below(own, candidate, below)) continue;
    mount = normal_path(candidate.point);
    return true;
  }
  // front() relies on the caller having turned away an empty list of mounts.
  error = "the cgroup " + own + " of /proc/self/cgroup lies outside what the cgroup2 mount at " +
          normal_path(mounts.front().point) + " shows (its root is " + mounts.front().root +
          ", as seen from a cgroup namespace)";
  return false;
}

bool is_cgroup2_directory(const std::string& directory, std::string& why) {
  struct stat status {};
  struct statfs file_system {};
  // The second call is skipped when the first fails, so errno belongs to the call that failed.
  if (stat(directory.c_str(), &status) != 0 || statfs(directory.c_str(), &file_system) != 0) {
    why = std::strerror(errno);
    return false;
  }
  if (!S_ISDIR(status.st_mode)) {
    why = "not a directory";
    return false;
  }
  // locate_cgroup lets a plain absolute path point outside the first mount, so the file system's
  // type is what decides here.
  if (file_system.f_type != CGROUP2_SUPER_MAGIC) {
    why = "not on a cgroup2 file system";
    return false;
  }
  return true;
}

// Of the files the choice reads.
bool has_pressure_file(const PressureSource& source, const SeriesChoice& choice) {
  // One readable file is enough; a resource the choice leaves out does not count.
  for (int r = 0; r < psi_resource_count; ++r)
    if (takes_part(choice, r) &&
        access(pressure_file_path(source, psi_resources[r]).c_str(), R_OK) == 0)
      return true;
  return false;
}

std::string pressure_file_list(const PressureSource& source, const SeriesChoice& choice) {
  std::string list;
  for (int r = 0; r < psi_resource_count; ++r)
    if (takes_part(choice, r))
      list += (list.empty() ? "" : ", ") + pressure_file_name(source, psi_resources[r]);
  return list;
}

}  // namespace

std::vector<Cgroup2Mount> cgroup2_mounts(const std::string& mountinfo) {
  std::vector<Cgroup2Mount> mounts;
  Cgroup2Mount mount;
  for (const std::string& line : split(mountinfo, '\n'))
    if (cgroup2_mount_of_line(line, mount)) mounts.push_back(mount);
  return mounts;
}

std::string cgroup2_mount_point(const std::string& mountinfo) {
  const std::vector<Cgroup2Mount> mounts = cgroup2_mounts(mountinfo);
  return mounts.empty() ? "" : mounts.front().point;
}

std::string own_cgroup2_mount() { return cgroup2_mount_point(read_file("/proc/self/mountinfo")); }

// Lines of v1 hierarchies, such as "4:memory:/a", are passed over; "0::/a/b" gives "/a/b".
std::string unified_cgroup_path(const std::string& own_cgroups) {
  for (const std::string& line : split(own_cgroups, '\n'))
    if (line.compare(0, 3, "0::") == 0 && line.size() > 3) return line.substr(3);
  return "";
}

// Works on the text alone and resolves no symbolic links. "/a/./b//../c" becomes "/a/c", and a
// ".." at the top stays at "/".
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
  const std::vector<Cgroup2Mount> mounts = cgroup2_mounts(view.mountinfo);
  if (mounts.empty()) {
    error = quoted(value) + ": no cgroup2 file system is mounted";
    return false;
  }
  // The first mount serves every value but "self", which may replace it with a later one.
  std::string mount = normal_path(mounts.front().point);
  std::string below = value;
  if (value == "self" && !locate_own_cgroup(view, mounts, mount, below, error)) {
    error = quoted(value) + ": " + error;
    return false;
  }
  // "self" is taken as the keyword, so a cgroup of that name below the mount has to be written
  // "./self". An empty value counts as relative and names the mount itself.
  const bool absolute = value != "self" && !value.empty() && value[0] == '/';
  place.directory = normal_path(absolute ? value : mount + "/" + below);
  // Checked after normalising: "../x" under "/sys/fs/cgroup" becomes "/sys/fs/x" and is refused.
  // An absolute path without ".." may lie elsewhere, for instance on another cgroup2 mount.
  if ((!absolute || has_dot_dot(value)) && !within(place.directory, mount)) {
    error = quoted(value) + ": the path leaves the cgroup2 mount at " + mount;
    return false;
  }
  place.cgroup = cgroup_below(place.directory, mount);
  return true;
}

bool resolve_cgroup(const std::string& value, const SeriesChoice& choice, PressureSource& source,
                    std::string& error) {
  CgroupSystemView view{read_file("/proc/self/mountinfo"), read_file("/proc/self/cgroup")};
  CgroupPlace place;
  if (!locate_cgroup(value, view, place, error)) return false;
  std::string why;
  if (!is_cgroup2_directory(place.directory, why)) {
    error = quoted(value) + ": " + place.directory + " is not a cgroup v2 directory (" + why + ")";
    return false;
  }
  PressureSource found = cgroup_pressure_source(place.directory, place.cgroup);
  if (!has_pressure_file(found, choice)) {
    error = quoted(value) + ": no pressure files (" + pressure_file_list(found, choice) + ") in " +
            place.directory;
    return false;
  }
  // Assigned only once every check has passed, so a failure leaves the caller's source as it was.
  source = found;
  return true;
}
