// Sends a burst of pointer motions over a window as fast as the server takes them:
//   bench_motion_burst WINDOW_ID COUNT
// Each warp moves the pointer, so the window gets one MotionNotify per warp.
#include <X11/Xlib.h>

#include <cstdlib>

int main(int argc, char** argv) {
  if (argc != 3) return 2;
  Display* d = XOpenDisplay(nullptr);
  if (!d) return 1;
  Window window = std::strtoul(argv[1], nullptr, 0);
  int count = std::atoi(argv[2]);
  for (int i = 1; i <= count; ++i) XWarpPointer(d, None, window, 0, 0, 0, 0, 100 + i % 800, 200);
  XSync(d, False);  // every warp processed: the motions are queued for the window
  XCloseDisplay(d);
  return 0;
}
