// SPDX-License-Identifier: MIT
// The cgroup directories below one root, and which of them may have stalled since they were
// last read. The tree is walked once, then followed through inotify: a directory made, removed
// or renamed, and a cgroup.events that tells that the last task left or a first one came. A
// cgroup with no live task in it or below it stalls no more, so its pressure need not be read
// again until its cgroup.events changes. Where a watch cannot be had, that directory is walked
// and its cgroup read every time. Descriptors: the inotify one, and one directory while walking.
#pragma once

#include <map>
#include <string>
#include <unordered_map>

struct CgroupNode {
  int directory_watch = -1;  // inotify watches; -1 where there is none
  int events_watch = -1;
  bool populated = true;  // true until its cgroup.events says that no task lives in it or below
  int reads_owed = 1;     // reads due whatever `populated` says: the first one, or after a change
};

struct CgroupTree {
  std::string root;  // absolute directory
  int inotify_fd = -1;
  std::map<std::string, CgroupNode> nodes;       // by path below the root; "" is the root itself
  std::unordered_map<int, std::string> watched;  // a watch's node
  std::size_t unwatched = 0;  // nodes without a directory watch, walked on every update
  bool walk_again = false;    // the events lost their thread (a queue overflow, a rename)

  CgroupTree() = default;
  CgroupTree(const CgroupTree&) = delete;
  CgroupTree& operator=(const CgroupTree&) = delete;
  ~CgroupTree();
};

// Walks the whole tree below `root` anew, following it with inotify where the system allows
// (or, without `follow`, walking it again on every update).
void open_cgroup_tree(CgroupTree& tree, const std::string& root, bool follow = true);
// Gives back the inotify descriptor and forgets every directory.
void close_cgroup_tree(CgroupTree& tree);

// Takes in what happened since the last call: directories made are walked, removed ones
// dropped with everything below them, a changed cgroup.events read; directories without a
// watch are walked again.
void update_cgroup_tree(CgroupTree& tree);

// The directory of the node at `path` below the root.
std::string node_directory(const CgroupTree& tree, const std::string& path);

// Whether the cgroup's pressure may have changed since its last read: it is populated, owes a
// read, or no watch tells when it fills.
bool read_is_due(const CgroupNode& node);
// A due read was made.
void note_read(CgroupNode& node);

// "populated 0" in a cgroup.events text; anything else counts as populated.
bool events_say_populated(const char* text);
