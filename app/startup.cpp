// Start-up after the command line: the window, its protocols, the two styles and the frame
// the widgets are built on.
#include "app/startup.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include "app/main_window.h"
#include "app/window_attention.h"
#include "frame/frame_state.h"
#include "toolkit/style.h"
#include "toolkit/theme.h"

namespace {

// The events the window always selects: keys, buttons, motion, exposure, structure.
constexpr long window_event_mask = KeyPressMask | ButtonPressMask | ButtonReleaseMask |
                                   PointerMotionMask | ExposureMask | StructureNotifyMask;
static_assert(window_event_mask == 0x2804D, "the event mask the window selects");

const char* const default_font = "-misc-fixed-medium-r-normal--13-*";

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

}  // namespace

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
  XSelectInput(display, main_window, window_event_mask | attention_event_mask());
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


void prepare_main_frame(int screen) {
  ensure_frame_buffer(main_frame, display, main_window, window_width, window_height,
                      DefaultDepth(display, screen));
}

void finish_main_window(int screen) {
  name_and_map_window();
  register_main_styles(screen);
  prepare_main_frame(screen);
  build_main_window();
}
