// SPDX-License-Identifier: MIT
// Passes that repaint only what changed leave the same frame as a pass composing everything
// from a clean background, over a run of steps, in the flat look and (further runs) a theme, a
// font much taller than its line box, and an 8-bit screen whose colormap is full at start.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "app/main_widgets.h"
#include "app/main_window.h"
#include "app/redraw.h"
#include "app/startup.h"
#include "app/version.h"
#include "toolkit/frame_buffer.h"
#include "frame/frame_state.h"
#include "frame/options.h"
#include "pressure/live_watch.h"
#include "toolkit/widgets/button.h"
#include "toolkit/widgets/check_button.h"
#include "toolkit/widgets/entry.h"
#include "toolkit/widgets/graph.h"
#include "toolkit/widgets/label.h"
#include "toolkit/widgets/list_view.h"
#include "toolkit/x_errors.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace {

// The variant a run checks, set in the environment by its CTest entry.
std::string variant_text(const char* name) {
  const char* value = std::getenv(name);
  return value ? value : "";
}
bool variant_on(const char* name) { return variant_text(name) == "1"; }

// The server's font path gets a folder first in which the program's font and "fixed" are the
// 24-pixel fixed font scaled to 48 pixels: glyphs far taller than the line boxes they sit in.
bool use_tall_font(Display* d, std::string& dir) {
  char folder[] = "/tmp/stallviz-tall-font-XXXXXX";
  if (!mkdtemp(folder)) return false;
  dir = folder;
  std::filesystem::copy_file("/usr/share/fonts/X11/misc/12x24.pcf.gz", dir + "/12x24.pcf.gz");
  std::ofstream(dir + "/fonts.dir")
      << "1\n12x24.pcf.gz -misc-fixed-medium-r-normal--24-240-75-75-c-120-iso8859-1\n";
  const char* const tall = " -misc-fixed-medium-r-normal--48-*-*-*-*-*-iso8859-1\n";
  std::ofstream(dir + "/fonts.alias")
      << "fixed" << tall << "-misc-fixed-medium-r-normal--13-120-75-75-c-70-iso8859-1" << tall;
  int count = 0;
  char** saved = XGetFontPath(d, &count);
  std::vector<char*> path{folder};
  path.insert(path.end(), saved, saved + count);
  XSetFontPath(d, path.data(), static_cast<int>(path.size()));
  XSync(d, False);
  XFreeFontPath(saved);
  return true;
}

// Another client that holds every free colour cell of an 8-bit screen until the test gives them
// back, so that the window starts with colours refused.
struct ColormapHog {
  Display* display = nullptr;
  std::vector<unsigned long> cells;
};
ColormapHog hog;

void take_every_free_cell() {
  hog.display = XOpenDisplay(nullptr);
  if (!hog.display) return;
  const int screen = DefaultScreen(hog.display);
  if (DefaultVisual(hog.display, screen)->c_class != PseudoColor) return;
  unsigned long cell = 0;
  while (XAllocColorCells(hog.display, DefaultColormap(hog.display, screen), False, nullptr, 0,
                          &cell, 1))
    hog.cells.push_back(cell);
  XSync(hog.display, False);
}

void give_the_cells_back() {
  if (hog.cells.empty()) return;
  XFreeColors(hog.display, DefaultColormap(hog.display, DefaultScreen(hog.display)),
              hog.cells.data(), static_cast<int>(hog.cells.size()), 0);
  XSync(hog.display, False);
  hog.cells.clear();
}

bool open_main_window() {
  const std::string theme = variant_text("STALLVIZ_TEST_THEME");
  std::vector<const char*> args = {"stallviz"};
  if (!theme.empty()) args.insert(args.end(), {"--theme", theme.c_str()});
  if (parse_common_options(static_cast<int>(args.size()), args.data(), "stallviz", stallviz_version, "",
                           {}, {}, common_options) != parse_run)
    return false;
  display = XOpenDisplay(nullptr);
  if (!display) return false;
  std::string tall_font_folder;
  if (variant_on("STALLVIZ_TEST_TALL_FONT") && !use_tall_font(display, tall_font_folder))
    return false;
  if (variant_on("STALLVIZ_TEST_FULL_COLORMAP")) {
    take_every_free_cell();
    if (hog.cells.empty()) return false;
  }
  install_x_error_handlers();
  int screen = DefaultScreen(display);
  create_main_window(screen);
  finish_main_window(screen);
  XEvent event;
  do XNextEvent(display, &event);
  while (event.type != Expose);
  // The window's fonts are loaded by now; the server reads nothing more from the folder.
  if (!tall_font_folder.empty()) std::filesystem::remove_all(tall_font_folder);
  main_pressure.out = std::fopen("/dev/null", "w");
  return true;
}

std::vector<unsigned long> pixels_of(Drawable drawable) {
  std::vector<unsigned long> pixels;
  XImage* image = XGetImage(display, drawable, 0, 0, static_cast<unsigned>(main_frame.width),
                            static_cast<unsigned>(main_frame.height), AllPlanes, ZPixmap);
  if (!image) return pixels;
  for (int y = 0; y < image->height; ++y)
    for (int x = 0; x < image->width; ++x) pixels.push_back(XGetPixel(image, x, y) & 0xffffff);
  XDestroyImage(image);
  return pixels;
}

// Every widget drawn in order over a clean background into a pixmap of its own, starting from
// the GC the next pass will start from, which is then given back along with the context's pass:
// the program's own sequence of passes goes on undisturbed.
std::vector<unsigned long> frame_composed_anew() {
  const unsigned long mask =
      GCForeground | GCLineWidth | GCLineStyle | GCCapStyle | GCJoinStyle | GCFont;
  XGCValues saved;
  XGetGCValues(display, main_context.gc, mask, &saved);
  const DrawPass saved_pass = main_context.pass;
  Pixmap scratch = XCreatePixmap(display, main_window, static_cast<unsigned>(main_frame.width),
                                 static_cast<unsigned>(main_frame.height),
                                 static_cast<unsigned>(DefaultDepth(display, main_context.screen)));
  main_context.pass = direct_pass(display, scratch, main_context.gc);
  main_context.pass.composing = true;  // the widgets draw into the scratch frame, not the window
  clear_frame(FrameBuffer{scratch, main_frame.width, main_frame.height}, display,
              main_context.gc, window_background);
  for_each_main_widget([](auto& widget, std::size_t) { draw(widget); });
  main_context.pass = saved_pass;
  std::vector<unsigned long> pixels = pixels_of(scratch);
  XFreePixmap(display, scratch);
  const bool real_font = saved.font != 0 && saved.font != ~Font{0};
  XChangeGC(display, main_context.gc, real_font ? mask : mask & ~static_cast<unsigned long>(GCFont),
            &saved);
  return pixels;
}

long differing(const std::vector<unsigned long>& a, const std::vector<unsigned long>& b) {
  if (a.size() != b.size()) return -1;
  long n = 0;
  for (std::size_t i = 0; i < a.size(); ++i) n += a[i] != b[i];
  return n;
}

struct Step {
  const char* name;
  std::function<void()> change;
};

const std::vector<Step>& steps() {
  static const std::vector<Step> all = {
      {"example data", [] { show_example_data(main_pressure); }},
      {"colour cells free again", give_the_cells_back},
      {"hover in the plot", [] { graph_motion(*graph, 400, 190); }},
      {"hover beside the plot", [] { graph_motion(*graph, 30, 150); }},
      {"button pressed", [] { refresh_button->pressed = refresh_button->has_focus = true; }},
      {"focus moves on",
       [] {
         refresh_button->pressed = refresh_button->has_focus = false;
         stop_button->has_focus = true;
       }},
      {"entry focused",
       [] {
         stop_button->has_focus = false;
         top_entry->has_focus = true;
       }},
      {"hover after the entry", [] { graph_motion(*graph, 420, 200); }},
      {"button pressed again", [] { refresh_button->pressed = true; }},
      {"hover after the button", [] { graph_motion(*graph, 500, 210); }},
      {"status text", [] { set_text(*status_label, "a much longer status text than before"); }},
      {"check cleared", [] { resource_checks[1]->checked = false; }},
      {"check focused", [] { resource_checks[2]->has_focus = true; }},
      {"list selection", [] { sample_list->selected = 3; }},
      {"list rows move up",
       [] {
         sample_list->rows.erase(sample_list->rows.begin());
         sample_list->rows.push_back(ListRow{{"9", "18.0", "1.00%", "0.20%", "4.00%"}});
       }},
      {"list scrolled", [] { sample_list->top_row = 2; }},
      {"list rows without text",
       [] {
         sample_list->rows.assign(3, ListRow{{"", ""}});
       }},
      {"list rows gone",
       [] {
         sample_list->rows.clear();
         sample_list->top_row = 0;
       }},
      {"list rows back",
       [] {
         sample_list->rows.assign(4, ListRow{{"1", "2.0", "tall Wg|"}});
       }},
      {"list header renamed", [] { sample_list->columns[0].title = "N"; }},
      {"graph zoomed", [] { graph_press(*graph, 400, 190, 4); }},
      {"a sample more",
       [] {
         for (GraphSeries& s : graph->series)
           s.values.push_back(s.values.empty() ? 1 : 2 * s.values.back() + 7);
         graph->x_labels.push_back("a longer label than the others");
       }},
      {"time labels renamed",
       [] {
         for (std::string& label : graph->x_labels) label = "at " + label;
       }},
      {"points above a fixed range",
       [] {
         graph->auto_range = false;
         graph->y_max = 0.5;
       }},
      {"range automatic again", [] { graph->auto_range = true; }},
      {"summary cleared", [] { set_text(*summary_label, ""); }},
      {"nothing", [] {}},
  };
  return all;
}

}  // namespace

TEST(RedrawEquivalence, EveryPartialPassEqualsAPassComposingAll) {
  ASSERT_TRUE(open_main_window()) << "no main window on $DISPLAY";
  redraw_all();
  for (const Step& step : steps()) {
    step.change();
    redraw_all();
    const std::vector<unsigned long> kept = pixels_of(main_frame.pixmap);
    ASSERT_FALSE(kept.empty());
    EXPECT_EQ(differing(kept, frame_composed_anew()), 0) << "after: " << step.name;
  }
}

// Once a frame is kept, a pass with nothing changed only compares what the widgets would draw:
// it sends the server no drawing at all.
TEST(RedrawEquivalence, APassWithNothingChangedSendsNoDrawing) {
  if (!display) {
    ASSERT_TRUE(open_main_window()) << "no main window on $DISPLAY";
  }
  redraw_all();
  const unsigned long before = NextRequest(display);
  redraw_all();
  EXPECT_EQ(NextRequest(display) - before, 0ul);
}
