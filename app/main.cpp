// The entry point: the command line first, then the display, the window, the styles, the
// widgets, the live watch and the event loop.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstdio>
#include <string>
#include <vector>

#include "app/event_loop.h"
#include "app/main_window.h"
#include "app/redraw.h"
#include "frame/background_worker.h"
#include "frame/frame_state.h"
#include "frame/options.h"
#include "pressure/live_watch.h"
#include "toolkit/style.h"
#include "toolkit/theme.h"
#include "toolkit/x_errors.h"

namespace {

// All the events the program ever selects: keys, buttons, motion, exposure, structure.
constexpr long window_event_mask = KeyPressMask | ButtonPressMask | ButtonReleaseMask |
                                   PointerMotionMask | ExposureMask | StructureNotifyMask;
static_assert(window_event_mask == 0x2804D, "the event mask the window selects");

const char* const default_font = "-misc-fixed-medium-r-normal--13-*";

int parse_command_line(int argc, char** argv) {
  const std::vector<std::string> csv_columns = {"psi_cpu_some_avg10", "psi_mem_some_avg10",
                                                "psi_io_some_avg10"};
  return parse_common_options(argc, argv, "stallviz", "1.0.0",
                              "app options: none (GUI app; common options above)", {},
                              csv_columns, common_options);
}

// The themed background when a theme is selected and its colour can be allocated, else white.
unsigned long background_pixel(int screen) {
  if (common_options.theme) {
    Rgb c = theme_color(*common_options.theme, ThemeRole::background);
    XColor color{};
    color.red = static_cast<unsigned short>(c.r * 257);
    color.green = static_cast<unsigned short>(c.g * 257);
    color.blue = static_cast<unsigned short>(c.b * 257);
    color.flags = DoRed | DoGreen | DoBlue;
    if (XAllocColor(display, DefaultColormap(display, screen), &color)) return color.pixel;
  }
  return WhitePixel(display, screen);
}

void create_main_window(int screen) {
  int x = 20;
  int y = 20;
  window_width = common_options.width ? common_options.width : 960;
  window_height = common_options.height ? common_options.height : 680;
  if (common_options.fullscreen) {
    x = y = 0;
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
  XSelectInput(display, main_window, window_event_mask);
  wm_delete_atom = XInternAtom(display, "WM_DELETE_WINDOW", False);
  XSetWMProtocols(display, main_window, &wm_delete_atom, 1);
  XMapWindow(display, main_window);
}

void register_main_styles(int screen) {
  main_context.styles.clear();
  main_context.display = display;
  main_context.window = main_window;
  main_context.screen = screen;
  main_context.gc = DefaultGC(display, screen);
  main_context.active_style = 0;
  const Theme* theme = common_options.theme;
  auto pick = [theme](ThemeRole role, Rgb fallback) {
    return theme ? theme_color(*theme, role) : fallback;
  };
  register_style(main_context, "default", pick(ThemeRole::surface, {225, 225, 225}),
                 pick(ThemeRole::border, {120, 120, 120}), pick(ThemeRole::text, {60, 60, 60}),
                 pick(ThemeRole::text, {20, 20, 20}), 6, 1, default_font);
  register_style(main_context, "dark", {45, 45, 48}, {20, 20, 22}, {200, 200, 200},
                 {240, 240, 240}, 6, 1, default_font);
  for (size_t i = 0; i < main_context.styles.size(); ++i) {
    if (main_context.styles[i].name == "default") {
      main_context.active_style = static_cast<int>(i);
      break;
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  XInitThreads();  // the background worker shares the display from its own thread
  int parsed = parse_command_line(argc, argv);
  if (parsed == parse_answered) return 0;
  if (parsed == parse_failed) return 2;

  display = XOpenDisplay(nullptr);
  if (!display) {
    std::fputs("stallviz: cannot open display\n", stderr);
    return 1;
  }
  install_x_error_handlers();
  int screen = DefaultScreen(display);
  create_main_window(screen);
  start_background_worker(display, main_window);
  name_and_map_window();
  register_main_styles(screen);
  ensure_frame_buffer(main_frame, display, main_window, window_width, window_height,
                      DefaultDepth(display, screen));
  build_main_window();
  start_live_watch(main_pressure);
  return run_event_loop();
}
