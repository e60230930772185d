// SPDX-License-Identifier: MIT
// Start-up after the command line: the window, its protocols, the two styles and the frame
// the widgets are built on.
#include "app/startup.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <unistd.h>

#include <climits>
#include <cstdint>
#include <vector>

#include "app/main_window.h"
#include "app/window_attention.h"
#include "app/window_icon.h"
#include "frame/frame_state.h"
#include "frame/options.h"
#include "toolkit/style.h"
#include "toolkit/theme.h"

namespace {

// The events the window always selects: keys, buttons, motion, exposure, structure.
constexpr long window_event_mask = KeyPressMask | ButtonPressMask | ButtonReleaseMask |
                                   PointerMotionMask | ExposureMask | StructureNotifyMask;
// Bits 0, 2, 3, 6, 15 and 17: 0x1 + 0x4 + 0x8 + 0x40 + 0x8000 + 0x20000 = 0x2804D. A change to the
// mask stops the build until this number is changed with it.
static_assert(window_event_mask == 0x2804D, "the event mask the window selects");

const char* const default_font = "-misc-fixed-medium-r-normal--13-*";

// The themed background when a theme is selected and its colour can be allocated, else white.
unsigned long background_pixel(int screen) {
  if (common_options.theme) {
    Rgb c = theme_color(*common_options.theme, ThemeRole::background);
    XColor color{};
    // X colour channels are 16 bits wide. Multiplying by 257 maps 0..255 onto the full range: 255
    // * 257 = 65535, 45 * 257 = 11565.
    color.red = static_cast<unsigned short>(c.r * 257);
    color.green = static_cast<unsigned short>(c.g * 257);
    color.blue = static_cast<unsigned short>(c.b * 257);
    color.flags = DoRed | DoGreen | DoBlue;
    if (XAllocColor(display, DefaultColormap(display, screen), &color)) return color.pixel;
  }
  return WhitePixel(display, screen);
}

// The host the process runs on, with the process id that only means something beside it.
void set_client_machine_and_pid(Window window) {
  char host[HOST_NAME_MAX + 1] = {};
  // The last byte stays zero, so a host name cut to fit is still terminated. On failure neither
  // property is set, since the process id means nothing without its host.
  if (gethostname(host, sizeof host - 1) != 0) return;
  char* names[] = {host};
  XTextProperty machine{};
  if (!XStringListToTextProperty(names, 1, &machine)) return;
  XSetWMClientMachine(display, window, &machine);
  XFree(machine.value);
  // Xlib reads format 32 data as an array of long, so the id is widened first; pointing at a pid_t
  // would read past it where long is 64 bits.
  long pid = getpid();
  XChangeProperty(display, window, XInternAtom(display, "_NET_WM_PID", False), XA_CARDINAL, 32,
                  PropModeReplace, reinterpret_cast<unsigned char*>(&pid), 1);
}

// The smallest size --geometry accepts; no position, so the window manager places the window.
void set_minimum_size(Window window) {
  XSizeHints* hints = XAllocSizeHints();
  if (!hints) return;
  hints->flags = PMinSize;
  hints->min_width = geometry_min_width;
  hints->min_height = geometry_min_height;
  XSetWMNormalHints(display, window, hints);
  XFree(hints);
}

}  // namespace

// What taskbars and docks match against stallviz.desktop (its StartupWMClass) and the process.
void set_window_identity(Window window) {
  // XClassHint holds plain char pointers, so these are writable arrays and not string literals.
  char name[] = "stallviz";
  char window_class[] = "Stallviz";
  XClassHint class_hint{name, window_class};
  XSetClassHint(display, window, &class_hint);
  set_client_machine_and_pid(window);
  set_minimum_size(window);
}

// Needs an open display and parsed options. It sets the window, size and background globals that
// the later start-up steps work from; the window stays unmapped until name_and_map_window.
void create_main_window(int screen) {
  int x = 20;
  int y = 20;
  // A width or height of 0 means none was given, and each falls back to its default separately.
  window_width = common_options.width ? common_options.width : 960;
  window_height = common_options.height ? common_options.height : 680;
  if (common_options.fullscreen) {
    x = y = 0;
    // The one-pixel border lies outside the window's size on both sides: on a 1920-pixel screen
    // the window is 1918 wide and fills 1920 with its border.
    window_width = DisplayWidth(display, screen) - 2;
    window_height = DisplayHeight(display, screen) - 2;
  }
  window_background = background_pixel(screen);
  main_window = XCreateSimpleWindow(display, RootWindow(display, screen), x, y,
                                    static_cast<unsigned>(window_width),
                                    static_cast<unsigned>(window_height), 1,
                                    BlackPixel(display, screen), window_background);
}

void name_and_map_window() {
  XStoreName(display, main_window, "stallviz - wickerframe");
  // Events are selected before mapping, or the first Expose could be missed. Focus changes are
  // included only if triggers are already armed at this point.
  XSelectInput(display, main_window, window_event_mask | attention_event_mask());
  wm_delete_atom = XInternAtom(display, "WM_DELETE_WINDOW", False);
  // With this protocol set, closing the window arrives as a client message instead of the window
  // manager cutting the connection.
  XSetWMProtocols(display, main_window, &wm_delete_atom, 1);
  // Set before mapping, so that the window manager finds class and size hints when it first
  // handles the window.
  set_window_identity(main_window);
  XMapWindow(display, main_window);
}

void offer_window_icon(Window window) {
  std::vector<std::uint32_t> words = window_icon_property();
  std::vector<unsigned long> items(words.begin(), words.end());  // format 32 travels as longs
  // Sizes 16, 32 and 48 give (2 + 256) + (2 + 1024) + (2 + 2304) = 3590 items; the count passed is
  // in items, not bytes.
  XChangeProperty(display, window, XInternAtom(display, "_NET_WM_ICON", False), XA_CARDINAL, 32,
                  PropModeReplace, reinterpret_cast<unsigned char*>(items.data()),
                  static_cast<int>(items.size()));
}

void register_main_styles(int screen) {
  main_context.display = display;
  main_context.window = main_window;
  main_context.screen = screen;
  main_context.gc = DefaultGC(display, screen);
  register_styles(main_context);
}

void register_styles(DisplayContext& context) {
  // Clearing first lets this run again on the same context without registering the styles twice.
  context.styles.clear();
  context.active_style = 0;
  const Theme* theme = common_options.theme;
  // Only "default" goes through this choice between theme and fallback; "dark" has fixed colours
  // whatever the theme.
  auto pick = [theme](ThemeRole role, Rgb fallback) {
    return theme ? theme_color(*theme, role) : fallback;
  };
  register_style(context, "default", pick(ThemeRole::surface, {225, 225, 225}),
                 pick(ThemeRole::border, {120, 120, 120}), pick(ThemeRole::text, {60, 60, 60}),
                 pick(ThemeRole::text, {20, 20, 20}), 6, 1, default_font);
  register_style(context, "dark", {45, 45, 48}, {20, 20, 22}, {200, 200, 200}, {240, 240, 240}, 6,
                 1, default_font);
  // The active style is an index into the list, so it is looked up by name and does not depend on
  // registration order.
  for (size_t i = 0; i < context.styles.size(); ++i) {
    if (context.styles[i].name == "default") {
      context.active_style = static_cast<int>(i);
      break;
    }
  }
}

void prepare_main_frame(int screen) {
  ensure_frame_buffer(main_frame, display, main_window, window_width, window_height,
                      DefaultDepth(display, screen));
}

// create_main_window must have run, since the steps here use main_window and its size. The widgets
// come last because they are built on the styles and the frame.
void finish_main_window(int screen) {
  name_and_map_window();
  register_main_styles(screen);
  prepare_main_frame(screen);
  build_main_window();
}
