// SPDX-License-Identifier: MIT
// Finding the cgroup STALLVIZ_CGROUP names: the cgroup2 mount from mountinfo, the program's
// own cgroup, and paths that stay inside the mount or leave it.
#include <gtest/gtest.h>

#include "pressure/cgroup_lookup.h"

namespace {

// Checks how a cgroup value is turned into a directory, using text alone: mountinfo and
// /proc/self/cgroup contents are passed in as strings, so the results do not depend on the
// machine's own mounts. One function finds the mount point, one finds the program's own path, and
// locate_cgroup combines both from a CgroupSystemView into a place or an error message. The tables
// cover hybrid and unified layouts, then cgroup namespaces, where the mount's root field has to be
// taken into account.
const std::string hybrid_mounts =
    "22 28 0:21 / /proc rw,relatime - proc proc rw\n"
    "32 23 0:29 / /sys/fs/cgroup rw,relatime - tmpfs tmpfs rw,mode=755\n"
    "36 32 0:33 / /sys/fs/cgroup/memory rw,relatime - cgroup cgroup rw,memory\n"
    "42 32 0:39 / /sys/fs/cgroup/unified rw,relatime - cgroup2 cgroup2 rw\n";
// The optional fields shared:9 and master:1 stand before the lone dash. Their number varies from
// line to line, so the file system type has to be found after the dash and not at a fixed
// position.
const std::string unified_mounts =
    "35 24 0:30 / /sys/fs/cgroup rw,nosuid,nodev shared:9 master:1 - cgroup2 cgroup2 "
    "rw,nsdelegate\n";

// Mountinfo writes a space in a path as the octal escape \040, which must be decoded. That row
// also puts a second cgroup2 mount after the first to show that the first one wins. A cgroup v1
// mount does not count and gives an empty result.
TEST(CgroupMount, FirstCgroup2MountWhereverItIs) {
  struct Case {
    std::string mountinfo;
    const char* mount;
  } cases[] = {
      {hybrid_mounts, "/sys/fs/cgroup/unified"},
      {unified_mounts, "/sys/fs/cgroup"},
      {"40 1 0:40 / /mnt/my\\040cgroups rw - cgroup2 none rw\n" + unified_mounts,
       "/mnt/my cgroups"},
      {"36 32 0:33 / /sys/fs/cgroup/memory rw - cgroup cgroup rw,memory\n", ""},
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(cgroup2_mount_point(c.mountinfo), c.mount) << c.mountinfo;
}

// The v2 entry is the one with hierarchy 0 and no controller list. An empty result means there is
// no such line, which differs from "/", the root cgroup.
TEST(CgroupMount, OwnCgroupIsTheUnifiedLine) {
  EXPECT_EQ(unified_cgroup_path("4:memory:/a\n0::/user.slice/session-2.scope\n"),
            "/user.slice/session-2.scope");
  EXPECT_EQ(unified_cgroup_path("0::/\n"), "/");
  EXPECT_EQ(unified_cgroup_path("1:name=systemd:/x\n"), "");
}

// Relative values are joined to the mount, and absolute ones below it are shortened to the part
// after it. Dots and doubled slashes are resolved in the text: a/../b/./c becomes b/c. The mount
// itself is shown as "/", and an absolute path elsewhere is kept as given.
TEST(CgroupPlaceOf, ValuesInsideTheMount) {
  const CgroupSystemView view{hybrid_mounts, "4:memory:/x\n0::/user.slice/session-2.scope\n"};
  struct Case {
    const char* value;
    const char* directory;
    const char* cgroup;
  } cases[] = {
      {"system.slice/docker.service", "/sys/fs/cgroup/unified/system.slice/docker.service",
       "system.slice/docker.service"},
      {"/sys/fs/cgroup/unified/a//b/", "/sys/fs/cgroup/unified/a/b", "a/b"},
      {"self", "/sys/fs/cgroup/unified/user.slice/session-2.scope", "user.slice/session-2.scope"},
      {"a/../b/./c", "/sys/fs/cgroup/unified/b/c", "b/c"},
      {".", "/sys/fs/cgroup/unified", "/"},
      {"/sys/fs/cgroup/unified", "/sys/fs/cgroup/unified", "/"},
      {"/elsewhere/cg", "/elsewhere/cg", "/elsewhere/cg"},  // the file system decides
  };
  for (const Case& c : cases) {
    CgroupPlace place;
    std::string error;
    ASSERT_TRUE(locate_cgroup(c.value, view, place, error)) << c.value << ": " << error;
    EXPECT_EQ(place.directory, c.directory) << c.value;
    EXPECT_EQ(place.cgroup, c.cgroup) << c.value;
  }
}

// What counts is where the path ends up after its dots are resolved. In a/../../../../etc the
// first step up cancels a and the other three climb above the mount. An absolute path that starts
// with the mount and then leaves it is refused too, not treated as a path elsewhere, and so is an
// own cgroup path that climbs out.
TEST(CgroupPlaceOf, ValuesThatFindNoPlace) {
  struct Case {
    CgroupSystemView view;
    const char* value;
    const char* error;
  } cases[] = {
      {{hybrid_mounts, ""},
       "../memory",
       "STALLVIZ_CGROUP='../memory': the path leaves the cgroup2 mount at /sys/fs/cgroup/unified"},
      {{hybrid_mounts, ""},
       "a/../../../../etc",
       "STALLVIZ_CGROUP='a/../../../../etc': the path leaves the cgroup2 mount at "
       "/sys/fs/cgroup/unified"},
      {{hybrid_mounts, ""},
       "/sys/fs/cgroup/unified/../memory",
       "STALLVIZ_CGROUP='/sys/fs/cgroup/unified/../memory': the path leaves the cgroup2 mount "
       "at /sys/fs/cgroup/unified"},
      {{hybrid_mounts, "0::/../../user.slice\n"},
       "self",
       "STALLVIZ_CGROUP='self': the path leaves the cgroup2 mount at /sys/fs/cgroup/unified"},
      {{hybrid_mounts, "1:name=systemd:/\n"},
       "self",
       "STALLVIZ_CGROUP='self': /proc/self/cgroup names no cgroup v2 path"},
      {{"36 32 0:33 / /sys/fs/cgroup/memory rw - cgroup cgroup rw,memory\n", "0::/\n"},
       "self",
       "STALLVIZ_CGROUP='self': no cgroup2 file system is mounted"},
  };
  for (const Case& c : cases) {
    CgroupPlace place;
    std::string error;
    EXPECT_FALSE(locate_cgroup(c.value, c.view, place, error)) << c.value;
    EXPECT_EQ(error, c.error);
  }
}

// Inside a cgroup namespace /proc/self/cgroup and the mount's root field both count from the
// namespace's root: "self" is the mount point with the root taken off the front of the path.
TEST(CgroupPlaceOf, SelfInsideACgroupNamespaceIsMappedThroughTheMountsRoot) {
  const std::string container_mount =
      "50 40 0:39 / /sys/fs/cgroup rw - cgroup2 cgroup2 rw\n";  // mounted inside the namespace
  // The mount shows only the subtree /docker/abc, so that prefix is removed before joining:
  // /docker/abc/init.scope becomes init.scope under the mount point.
  const std::string bound_subtree =
      "51 40 0:39 /docker/abc /sys/fs/cgroup rw - cgroup2 cgroup2 rw\n";
  // This root lies two levels above the namespace's own, and the text does not name those levels,
  // so the path from it down to the program's cgroup cannot be worked out. The lookup then moves
  // on to the container's mount on the next line.
  const std::string host_mount_seen_from_below =
      "42 32 0:39 /../.. /sys/fs/cgroup/unified rw - cgroup2 cgroup2 rw\n";
  struct Case {
    std::string mountinfo;
    const char* own;
    const char* directory;
  } cases[] = {
      {container_mount, "0::/\n", "/sys/fs/cgroup"},
      {container_mount, "0::/app.scope\n", "/sys/fs/cgroup/app.scope"},
      {bound_subtree, "0::/docker/abc\n", "/sys/fs/cgroup"},
      {bound_subtree, "0::/docker/abc/init.scope\n", "/sys/fs/cgroup/init.scope"},
      {host_mount_seen_from_below + container_mount, "0::/\n", "/sys/fs/cgroup"},
  };
  for (const Case& c : cases) {
    CgroupPlace place;
    std::string error;
    ASSERT_TRUE(locate_cgroup("self", {c.mountinfo, c.own}, place, error)) << c.own << error;
    EXPECT_EQ(place.directory, c.directory) << c.mountinfo << c.own;
  }
}

// The same cases with no other mount to fall back on. The second row shows that the root must
// match whole path components: /docker/abcd begins with the characters of /docker/abc but is a
// sibling, not a child.
TEST(CgroupPlaceOf, SelfOutsideWhatTheMountShowsIsRefused) {
  struct Case {
    std::string mountinfo;
    const char* own;
    std::string error;
  } cases[] = {
      {"42 32 0:39 /.. /sys/fs/cgroup/unified rw - cgroup2 cgroup2 rw\n", "0::/\n",
       "STALLVIZ_CGROUP='self': the cgroup / of /proc/self/cgroup lies outside what the cgroup2 "
       "mount at /sys/fs/cgroup/unified shows (its root is /.., as seen from a cgroup "
       "namespace)"},
      {"51 40 0:39 /docker/abc /sys/fs/cgroup rw - cgroup2 cgroup2 rw\n", "0::/docker/abcd\n",
       "STALLVIZ_CGROUP='self': the cgroup /docker/abcd of /proc/self/cgroup lies outside what "
       "the cgroup2 mount at /sys/fs/cgroup shows (its root is /docker/abc, as seen from a "
       "cgroup namespace)"},
  };
  for (const Case& c : cases) {
    CgroupPlace place;
    std::string error;
    EXPECT_FALSE(locate_cgroup("self", {c.mountinfo, c.own}, place, error)) << c.own;
    EXPECT_EQ(error, c.error);
  }
}

}  // namespace
