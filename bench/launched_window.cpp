// SPDX-License-Identifier: MIT
// Starting the program under test and finding its window.
#include "bench/launched_window.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>

namespace {

// Xlib's default handler ends the process on a protocol error; returning lets the failed call
// report failure instead.
int ignore_errors(Display*, XErrorEvent*) { return 0; }

// Depth first, testing a window before its children, and stopping at the first match. A window
// that vanished meanwhile fails XQueryTree and counts as not found.
Window find_under(Display* d, Window w, const char* name) {
  char* window_name = nullptr;
  if (XFetchName(d, w, &window_name) && window_name) {
    bool match = std::strcmp(window_name, name) == 0;
    XFree(window_name);
    if (match) return w;
  }
  Window root, parent, *children = nullptr;
  unsigned count = 0;
  if (!XQueryTree(d, w, &root, &parent, &children, &count)) return 0;
  Window found = 0;
  for (unsigned i = 0; i < count && !found; ++i) found = find_under(d, children[i], name);
  if (children) XFree(children);
  return found;
}

}  // namespace

pid_t start_command(char** argv, int output_fd) {
  pid_t pid = fork();
  if (pid == 0) {
    dup2(output_fd, STDOUT_FILENO);
    execvp(argv[0], argv);
    // Reached only if execvp fails. _exit ends the child without flushing stdio buffers copied
    // from the parent; 127 is the shell's code for a command not found.
    _exit(127);
  }
  return pid;
}

void stop_command(pid_t pid) {
  kill(pid, SIGTERM);
  waitpid(pid, nullptr, 0);
}

Display* open_display_ignoring_errors() {
  Display* display = XOpenDisplay(nullptr);
  if (display) XSetErrorHandler(ignore_errors);
  return display;
}

Window find_named_window(Display* display, const char* name) {
  return find_under(display, DefaultRootWindow(display), name);
}
