// SPDX-License-Identifier: MIT
// Test-side X helpers.
#include "tests/support/x_client.h"

#include <X11/Xatom.h>
#include <X11/Xutil.h>

#include <chrono>
#include <stdexcept>
#include <thread>

#include "tests/support/process.h"

namespace {

// Gives a test its own Xlib connection for finding the program's windows by name, reading their
// state and pixels, and sending them events. Both waiting methods poll the window tree through
// find_named every 20 ms until a steady-clock deadline. Windows belong to another process and can
// vanish between two requests, so protocol errors are ignored and the reading methods return a
// fallback value.
double now_seconds() {
  using namespace std::chrono;
  return duration<double>(steady_clock::now().time_since_epoch()).count();
}

// Xlib's default handler ends the process on a protocol error; with this one the failing request
// just reports failure to its caller.
int ignore_errors(Display*, XErrorEvent*) { return 0; }

// Depth first, from the window itself downwards. A window with the right name that is not viewable
// is passed over, though its children are still searched, so wait_until_gone also accepts a window
// that was merely unmapped.
Window find_named(Display* display, Window window, const std::string& name) {
  char* window_name = nullptr;
  if (XFetchName(display, window, &window_name) && window_name) {
    bool match = name == window_name;
    XFree(window_name);
    XWindowAttributes attributes;
    if (match && XGetWindowAttributes(display, window, &attributes) &&
        attributes.map_state == IsViewable)
      return window;
  }
  Window root = 0;
  Window parent = 0;
  Window* children = nullptr;
  unsigned int count = 0;
  // Fails when the window has vanished since its parent listed it; that branch then counts as not
  // found.
  if (!XQueryTree(display, window, &root, &parent, &children, &count)) return 0;
  Window found = 0;
  for (unsigned int i = 0; i < count && !found; ++i) found = find_named(display, children[i], name);
  if (children) XFree(children);
  return found;
}

}  // namespace

XClient::XClient() {
  display_ = XOpenDisplay(nullptr);
  if (!display_) throw std::runtime_error("cannot open the test display");
  // The handler applies to the whole process, not just to this display.
  XSetErrorHandler(ignore_errors);
}

XClient::~XClient() {
  if (display_) XCloseDisplay(display_);
}

Window XClient::wait_for_window(const std::string& name, double timeout_seconds) {
  double end = now_seconds() + timeout_seconds;
  // The tree is searched at least once, even with a timeout of 0.
  do {
    Window w = find_named(display_, DefaultRootWindow(display_), name);
    if (w) return w;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  } while (now_seconds() < end);
  return 0;
}

bool XClient::wait_until_gone(const std::string& name, double timeout_seconds) {
  double end = now_seconds() + timeout_seconds;
  do {
    if (!find_named(display_, DefaultRootWindow(display_), name)) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  } while (now_seconds() < end);
  return false;
}

std::string XClient::title(Window window) {
  char* window_name = nullptr;
  std::string result;
  if (XFetchName(display_, window, &window_name) && window_name) {
    result = window_name;
    XFree(window_name);
  }
  return result;
}

XClient::Geometry XClient::geometry(Window window) {
  Geometry g;
  XWindowAttributes attributes;
  if (!XGetWindowAttributes(display_, window, &attributes)) return g;
  Window child = 0;
  // The attributes give a position relative to the parent, which may be a window manager's frame,
  // so the window's own origin is translated to the root instead.
  XTranslateCoordinates(display_, window, DefaultRootWindow(display_), 0, 0, &g.x, &g.y, &child);
  g.width = attributes.width;
  g.height = attributes.height;
  return g;
}

std::vector<std::uint32_t> XClient::pixels(Window window, int x, int y, int width, int height) {
  std::vector<std::uint32_t> out;
  XSync(display_, False);
  XImage* image = XGetImage(display_, window, x, y, static_cast<unsigned>(width),
                            static_cast<unsigned>(height), AllPlanes, ZPixmap);
  if (!image) return out;
  out.reserve(static_cast<size_t>(width) * static_cast<size_t>(height));
  // Pixel (x, y) of the rectangle lands at index y * width + x. The mask drops whatever lies above
  // 24 bits: 0xFF102030 becomes 0x102030.
  for (int row = 0; row < height; ++row)
    for (int col = 0; col < width; ++col)
      out.push_back(static_cast<std::uint32_t>(XGetPixel(image, col, row) & 0xFFFFFF));
  XDestroyImage(image);
  return out;
}

std::uint32_t XClient::pixel(Window window, int x, int y) {
  std::vector<std::uint32_t> one = pixels(window, x, y, 1, 1);
  // Pixels are masked to 24 bits, so this failure value cannot be mistaken for a colour.
  return one.empty() ? 0xFFFFFFFFu : one[0];
}

long XClient::wm_hints_flags(Window window) {
  XWMHints* hints = XGetWMHints(display_, window);
  if (!hints) return 0;
  long flags = hints->flags;
  XFree(hints);
  return flags;
}

long XClient::all_event_masks(Window window) {
  XWindowAttributes attributes;
  if (!XGetWindowAttributes(display_, window, &attributes)) return 0;
  return attributes.all_event_masks;
}

void XClient::send_client_message(Window window, const char* type, long first_data_item) {
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.window = window;
  event.xclient.message_type = XInternAtom(display_, type, False);
  // Format 32 means the data is passed as longs, as filled in below.
  event.xclient.format = 32;
  event.xclient.data.l[0] = first_data_item;
  event.xclient.data.l[1] = CurrentTime;
  // With an empty event mask the server delivers to the client that created the window. No reply
  // is awaited, so the flush is what sends it out.
  XSendEvent(display_, window, False, NoEventMask, &event);
  XFlush(display_);
}

void XClient::send_close_request(Window window) {
  // A WM_PROTOCOLS message names the protocol in its first data item; this one asks the program to
  // close the window itself.
  long delete_atom = static_cast<long>(XInternAtom(display_, "WM_DELETE_WINDOW", False));
  send_client_message(window, "WM_PROTOCOLS", delete_atom);
}

bool xdotool(const std::vector<std::string>& args) {
  ProcessSpec invocation;
  invocation.argv = {"xdotool"};
  invocation.argv.insert(invocation.argv.end(), args.begin(), args.end());
  invocation.timeout_seconds = 60;
  return run_process(invocation).exit_code == 0;
}
