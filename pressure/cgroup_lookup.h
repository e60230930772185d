// SPDX-License-Identifier: MIT
// Finding the cgroup v2 directory a value of STALLVIZ_CGROUP names: an absolute path, a path
// below the cgroup2 mount, or "self" for the program's own cgroup. The text parts are pure;
// resolve_cgroup asks the file system.
#pragma once

#include <string>
#include <vector>

#include "pressure/pressure_source.h"
#include "pressure/series.h"

// What the system says about mounts and the process's own cgroup, as read from
// /proc/self/mountinfo and /proc/self/cgroup.
struct CgroupSystemView {
  std::string mountinfo;
  std::string own_cgroups;
};

// Where a value points before the directory itself is looked at.
struct CgroupPlace {
  std::string directory;  // absolute and normalised
  std::string cgroup;     // below the mount ("/" for its root); the directory when outside it
};

// A cgroup2 mount as mountinfo shows it: the cgroup at its top (from the root of the reader's
// cgroup namespace; "/.." and the like when that top lies above it) and where it is mounted.
struct Cgroup2Mount {
  std::string root;
  std::string point;
};

// Every cgroup2 mount, in mountinfo's order.
std::vector<Cgroup2Mount> cgroup2_mounts(const std::string& mountinfo);

// The mount point of the first cgroup2 file system; "" when none is mounted.
std::string cgroup2_mount_point(const std::string& mountinfo);

// The mount point of the first cgroup2 file system this process sees; "" when none is mounted.
std::string own_cgroup2_mount();

// The path of the unified hierarchy's "0::" line; "" when there is none.
std::string unified_cgroup_path(const std::string& own_cgroups);

// `path` (absolute) with empty and "." components dropped and each ".." taking one back.
std::string normal_path(const std::string& path);

// False with the error text when the value names no place inside the cgroup2 mount. "self" is
// mapped through the mount's root, so that it names the right directory inside a cgroup
// namespace too, and is refused where the mount does not show it.
bool locate_cgroup(const std::string& value, const CgroupSystemView& view, CgroupPlace& place,
                   std::string& error);

// The source for the value, once the place is a cgroup v2 directory with at least one of the
// pressure files the choice reads. False with the error text otherwise.
bool resolve_cgroup(const std::string& value, const SeriesChoice& choice, PressureSource& source,
                    std::string& error);
