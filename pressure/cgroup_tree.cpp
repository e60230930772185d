// SPDX-License-Identifier: MIT
// Walking a cgroup tree and following it with inotify.
#include "pressure/cgroup_tree.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <vector>

namespace {

// IN_MODIFY for cgroup.pressure, whose 0 takes the pressure files away.
constexpr std::uint32_t directory_events =
    IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_DELETE_SELF | IN_MODIFY | IN_ONLYDIR;

// A read after the one a change asks for: a leaving task may still stall for a moment after
// cgroup.events has said that the cgroup is empty.
constexpr int reads_after_a_change = 2;

std::string joined(const std::string& path, const std::string& name) {
  return path.empty() ? name : path + "/" + name;
}

// Whether `path` lies strictly below `top`. In the nodes' order such paths follow `top` + "/"
// as one run (though "a b" sorts between "a" and "a/b").
bool lies_below(const std::string& path, const std::string& top) {
  if (top.empty()) return !path.empty();
  return path.size() > top.size() + 1 && path.compare(0, top.size(), top) == 0 &&
         path[top.size()] == '/';
}

std::map<std::string, CgroupNode>::iterator first_below(CgroupTree& tree, const std::string& top) {
  return top.empty() ? tree.nodes.upper_bound(top) : tree.nodes.lower_bound(top + "/");
}

bool read_populated(const std::string& directory) {
  const int fd = open((directory + "/cgroup.events").c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return true;
  char text[128];
  const ssize_t got = pread(fd, text, sizeof text - 1, 0);
  close(fd);
  if (got <= 0) return true;
  text[got] = '\0';
  return events_say_populated(text);
}

bool is_directory(const std::string& path) {
  struct stat info;
  return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

bool is_subdirectory(const std::string& directory, const dirent& entry) {
  if (std::strcmp(entry.d_name, ".") == 0 || std::strcmp(entry.d_name, "..") == 0) return false;
  if (entry.d_type == DT_DIR) return true;
  return entry.d_type == DT_UNKNOWN && is_directory(directory + "/" + entry.d_name);
}

std::vector<std::string> subdirectories(const std::string& directory) {
  std::vector<std::string> names;
  DIR* dir = opendir(directory.c_str());
  if (!dir) return names;
  while (const dirent* entry = readdir(dir))
    if (is_subdirectory(directory, *entry)) names.push_back(entry->d_name);
  closedir(dir);
  return names;
}

int add_watch(CgroupTree& tree, const std::string& path, const std::string& file,
              std::uint32_t mask) {
  if (tree.inotify_fd < 0) return -1;
  const int watch = inotify_add_watch(tree.inotify_fd, file.c_str(), mask);
  if (watch >= 0) tree.watched[watch] = path;
  return watch;
}

void forget_watch(CgroupTree& tree, int watch) {
  if (watch < 0) return;
  tree.watched.erase(watch);
  // A removed directory's watches are gone already; the kernel says so, and it is no error.
  inotify_rm_watch(tree.inotify_fd, watch);
}

// The node at `path`, watched before its cgroup.events is read so that no change is missed.
// False when the directory is gone.
bool add_node(CgroupTree& tree, const std::string& path) {
  const std::string directory = node_directory(tree, path);
  CgroupNode node;
  node.directory_watch = add_watch(tree, path, directory, directory_events);
  if (node.directory_watch < 0 && !is_directory(directory)) return false;
  node.events_watch = add_watch(tree, path, directory + "/cgroup.events", IN_MODIFY);
  node.populated = read_populated(directory);
  tree.nodes[path] = node;
  tree.unwatched += node.directory_watch < 0;
  return true;
}

// The directory at `path` and everything below it that the tree does not hold yet. A directory
// made while this runs is seen here or by its parent's watch, or both.
void walk_from(CgroupTree& tree, const std::string& path) {
  std::vector<std::string> pending{path};
  while (!pending.empty()) {
    const std::string next = pending.back();
    pending.pop_back();
    if (tree.nodes.count(next) || !add_node(tree, next)) continue;
    for (const std::string& name : subdirectories(node_directory(tree, next)))
      pending.push_back(joined(next, name));
  }
}

void drop_node(CgroupTree& tree, std::map<std::string, CgroupNode>::iterator node) {
  tree.unwatched -= node->second.directory_watch < 0;
  forget_watch(tree, node->second.directory_watch);
  forget_watch(tree, node->second.events_watch);
  tree.nodes.erase(node);
}

void drop_subtree(CgroupTree& tree, const std::string& top) {
  for (auto it = first_below(tree, top); it != tree.nodes.end() && lies_below(it->first, top);)
    drop_node(tree, it++);
  const auto node = tree.nodes.find(top);
  if (node != tree.nodes.end()) drop_node(tree, node);
}

void take_events_change(CgroupTree& tree, CgroupNode& node, const std::string& path) {
  node.populated = read_populated(node_directory(tree, path));
  node.reads_owed = reads_after_a_change;
}

void take_directory_event(CgroupTree& tree, CgroupNode& node, const inotify_event& event,
                          const std::string& path) {
  const bool directory = (event.mask & IN_ISDIR) != 0;
  const std::string child = event.len ? joined(path, event.name) : std::string();
  if (event.mask & (IN_DELETE_SELF | IN_IGNORED)) {
    drop_subtree(tree, path);
  } else if (event.mask & IN_MODIFY) {
    if (event.len && std::strcmp(event.name, "cgroup.pressure") == 0)
      node.reads_owed = reads_after_a_change;
  } else if (directory && (event.mask & (IN_MOVED_FROM | IN_MOVED_TO))) {
    tree.walk_again = true;  // every path below a renamed cgroup has changed
  } else if (directory && (event.mask & IN_CREATE)) {
    walk_from(tree, child);
  } else if (directory && (event.mask & IN_DELETE)) {
    drop_subtree(tree, child);
  }
}

void take_event(CgroupTree& tree, const inotify_event& event) {
  if (event.mask & IN_Q_OVERFLOW) {
    tree.walk_again = true;
    return;
  }
  const auto watch = tree.watched.find(event.wd);
  if (watch == tree.watched.end()) return;
  const std::string path = watch->second;
  const auto node = tree.nodes.find(path);
  if (node == tree.nodes.end()) return;
  if (event.wd != node->second.events_watch) {
    take_directory_event(tree, node->second, event, path);
  } else if (event.mask & IN_MODIFY) {
    take_events_change(tree, node->second, path);
  } else if (event.mask & (IN_IGNORED | IN_DELETE_SELF)) {
    tree.watched.erase(event.wd);  // replaced under its name: no watch tells of it any more
    node->second.events_watch = -1;
  }
}

void take_events(CgroupTree& tree) {
  alignas(inotify_event) char buffer[16384];
  for (;;) {
    const ssize_t got = read(tree.inotify_fd, buffer, sizeof buffer);
    if (got <= 0) return;  // drained (EAGAIN), or nothing more to be had
    for (ssize_t at = 0; at < got && !tree.walk_again;) {
      const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
      take_event(tree, *event);
      at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
    }
  }
}

// What a watch would have told about the children of a directory without one.
void rescan_children(CgroupTree& tree, const std::string& path) {
  const std::vector<std::string> names = subdirectories(node_directory(tree, path));
  std::vector<std::string> gone;
  const std::size_t name_start = path.empty() ? 0 : path.size() + 1;
  for (auto it = first_below(tree, path); it != tree.nodes.end() && lies_below(it->first, path);
       ++it) {
    const std::string& child = it->first;
    if (child.find('/', name_start) != std::string::npos) continue;  // a grandchild
    bool present = false;
    for (const std::string& name : names)
      present = present || child.compare(name_start, std::string::npos, name) == 0;
    if (!present) gone.push_back(child);
  }
  for (const std::string& child : gone) drop_subtree(tree, child);
  for (const std::string& name : names) walk_from(tree, joined(path, name));
}

void rescan_unwatched(CgroupTree& tree) {
  if (tree.unwatched == 0) return;
  std::vector<std::string> unwatched;
  for (const auto& [path, node] : tree.nodes)
    if (node.directory_watch < 0) unwatched.push_back(path);
  for (const std::string& path : unwatched)
    if (tree.nodes.count(path)) rescan_children(tree, path);
}

}  // namespace

CgroupTree::~CgroupTree() { close_cgroup_tree(*this); }

void open_cgroup_tree(CgroupTree& tree, const std::string& root, bool follow) {
  close_cgroup_tree(tree);
  tree.root = root;
  tree.inotify_fd = follow ? inotify_init1(IN_NONBLOCK | IN_CLOEXEC) : -1;
  walk_from(tree, "");
}

void close_cgroup_tree(CgroupTree& tree) {
  if (tree.inotify_fd >= 0) close(tree.inotify_fd);
  tree.inotify_fd = -1;
  tree.nodes.clear();
  tree.watched.clear();
  tree.unwatched = 0;
  tree.walk_again = false;
}

void update_cgroup_tree(CgroupTree& tree) {
  if (tree.inotify_fd >= 0) take_events(tree);
  if (tree.walk_again) {
    open_cgroup_tree(tree, std::string(tree.root), tree.inotify_fd >= 0);
    return;
  }
  rescan_unwatched(tree);
}

std::string node_directory(const CgroupTree& tree, const std::string& path) {
  return path.empty() ? tree.root : tree.root + "/" + path;
}

bool read_is_due(const CgroupNode& node) {
  return node.populated || node.reads_owed > 0 || node.events_watch < 0;
}

void note_read(CgroupNode& node) {
  if (node.reads_owed > 0) --node.reads_owed;
}

bool events_say_populated(const char* text) {
  const char* line = std::strstr(text, "populated ");
  return !(line && (line == text || line[-1] == '\n') && line[10] == '0');
}
