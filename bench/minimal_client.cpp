// Benchmark aid: the least a client can do for one live sample, as a yardstick beside xload.
// Every two quiet seconds it reads the three pressure files with stdio, prints one console
// line, and draws one flat frame: the last 120 cpu values as a polyline and one status text.
#include <X11/Xlib.h>
#include <poll.h>

#include <cstdio>
#include <cstring>

namespace {

const char* const resources[] = {"cpu", "memory", "io"};
constexpr int points = 120;

double read_some_avg10(const char* resource) {
  char path[64];
  std::snprintf(path, sizeof path, "/proc/pressure/%s", resource);
  std::FILE* file = std::fopen(path, "r");
  if (!file) return 0;
  double avg10 = 0, avg60 = 0, avg300 = 0;
  unsigned long long total = 0;
  char line[256];
  while (std::fgets(line, sizeof line, file))
    if (std::strncmp(line, "some ", 5) == 0)
      std::sscanf(line, "some avg10=%lf avg60=%lf avg300=%lf total=%llu", &avg10, &avg60,
                  &avg300, &total);
  std::fclose(file);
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

int main() {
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
    double values[3];
    for (int r = 0; r < 3; ++r) values[r] = read_some_avg10(resources[r]);
    std::printf("%7.2f%% %7.2f%% %7.2f%%\n", values[0], values[1], values[2]);
    std::fflush(stdout);
    newest = (newest + 1) % points;
    history[newest] = values[0];
    draw_frame(display, window, gc, history, newest);
  }
}
