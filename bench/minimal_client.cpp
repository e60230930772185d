// SPDX-License-Identifier: MIT
// Benchmark aid: the least a client can do for one live sample, as a yardstick beside xload.
// Every two quiet seconds it reads the three pressure files, prints one console line, and
// draws one flat frame: the last 120 cpu values as a polyline and one status text.
//   bench_minimal_client              opens and reads each file with stdio every time
//   bench_minimal_client --kept-open  opens each file once and re-reads it with pread
#include <X11/Xlib.h>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

namespace {

const char* const resources[] = {"cpu", "memory", "io"};
constexpr int resource_count = 3;
constexpr int points = 120;

void path_of(const char* resource, char (&path)[64]) {
  std::snprintf(path, sizeof path, "/proc/pressure/%s", resource);
}

// Takes the avg10 of a "some" line; other lines leave it as it is.
void scan_line(const char* line, double& avg10) {
  if (std::strncmp(line, "some ", 5) != 0) return;
  double avg60 = 0, avg300 = 0;
  unsigned long long total = 0;
  std::sscanf(line, "some avg10=%lf avg60=%lf avg300=%lf total=%llu", &avg10, &avg60, &avg300,
              &total);
}

double read_with_stdio(const char* resource) {
  char path[64];
  path_of(resource, path);
  std::FILE* file = std::fopen(path, "r");
  if (!file) return 0;
  double avg10 = 0;
  char line[256];
  while (std::fgets(line, sizeof line, file)) scan_line(line, avg10);
  std::fclose(file);
  return avg10;
}

double read_kept_open(int& fd, const char* resource) {
  if (fd < 0) {
    char path[64];
    path_of(resource, path);
    fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return 0;
  }
  char text[512];
  const ssize_t length = pread(fd, text, sizeof text - 1, 0);
  text[length > 0 ? length : 0] = '\0';
  double avg10 = 0;
  for (char* line = text; line && *line; line = std::strchr(line, '\n')) {
    if (*line == '\n') ++line;
    scan_line(line, avg10);
  }
  return avg10;
}

void draw_frame(Display* display, Window window, GC gc, const double* history, int newest) {
  XPoint line[points];
  for (int i = 0; i < points; ++i) {
    line[i].x = static_cast<short>(20 + i * 7);
    line[i].y = static_cast<short>(420 - history[(newest + 1 + i) % points] * 4);
  }
  XClearArea(display, window, 20, 20, 900, 420, False);
  XDrawLines(display, window, gc, line, points, CoordModeOrigin);
  char text[64];
  int length = std::snprintf(text, sizeof text, "cpu %.2f%%", history[newest]);
  XClearArea(display, window, 20, 440, 300, 20, False);
  XDrawString(display, window, gc, 20, 455, text, length);
}

}  // namespace

int main(int argc, char** argv) {
  const bool kept_open = argc > 1 && std::strcmp(argv[1], "--kept-open") == 0;
  int kept[resource_count] = {-1, -1, -1};
  Display* display = XOpenDisplay(nullptr);
  if (!display) return 1;
  int screen = DefaultScreen(display);
  Window window = XCreateSimpleWindow(display, RootWindow(display, screen), 0, 0, 960, 680, 0,
                                      BlackPixel(display, screen), WhitePixel(display, screen));
  XStoreName(display, window, "minimal client");
  XSelectInput(display, window, ExposureMask);
  XMapWindow(display, window);
  GC gc = XCreateGC(display, window, 0, nullptr);
  XSetForeground(display, gc, BlackPixel(display, screen));
  if (XFontStruct* font = XLoadQueryFont(display, "fixed")) XSetFont(display, gc, font->fid);

  double history[points] = {};
  int newest = 0;
  pollfd connection{ConnectionNumber(display), POLLIN, 0};
  for (;;) {
    XFlush(display);
    bool quiet = poll(&connection, 1, 2000) == 0;
    while (XPending(display)) {
      XEvent event;
      XNextEvent(display, &event);
    }
    if (!quiet) continue;
    double values[resource_count];
    for (int r = 0; r < resource_count; ++r)
      values[r] = kept_open ? read_kept_open(kept[r], resources[r]) : read_with_stdio(resources[r]);
    std::printf("%7.2f%% %7.2f%% %7.2f%%\n", values[0], values[1], values[2]);
    std::fflush(stdout);
    newest = (newest + 1) % points;
    history[newest] = values[0];
    draw_frame(display, window, gc, history, newest);
  }
}
