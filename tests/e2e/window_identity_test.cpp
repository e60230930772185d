// SPDX-License-Identifier: MIT
// What the real window tells the desktop, read back from the server: its class (the one the
// desktop entry names), host and process, minimum size, and the icon in its offered sizes.
#include <gtest/gtest.h>  // before Xlib, whose None macro would break it
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <unistd.h>

#include <climits>
#include <string>
#include <vector>

#include "app/window_icon.h"
#include "frame/options.h"
#include "tests/e2e/faults_support.h"
#include "tests/support/app_session.h"

namespace {

// The value of `key=` in the desktop entry, empty when it has none.
std::string desktop_entry_value(const std::string& key) {
  for (const std::string& line : source_file_lines("data/stallviz.desktop"))
    if (line.compare(0, key.size() + 1, key + "=") == 0) return line.substr(key.size() + 1);
  return "";
}

// A CARDINAL property of 32-bit items as the server holds it; empty when it is not set.
std::vector<unsigned long> cardinals(Display* display, Window window, const char* name) {
  Atom type = None;
  int format = 0;
  unsigned long count = 0;
  unsigned long after = 0;
  unsigned char* data = nullptr;
  std::vector<unsigned long> items;
  int status = XGetWindowProperty(display, window, XInternAtom(display, name, False), 0,
                                  1L << 20, False, XA_CARDINAL, &type, &format, &count, &after,
                                  &data);
  if (status == Success && type == XA_CARDINAL && format == 32) {
    // Xlib hands 32-bit items back in longs, sign-extended.
    const unsigned long* values = reinterpret_cast<const unsigned long*>(data);
    for (unsigned long i = 0; i < count; ++i) items.push_back(values[i] & 0xffffffffUL);
  }
  if (data) XFree(data);
  return items;
}

std::string this_host() {
  char host[HOST_NAME_MAX + 1] = {};
  gethostname(host, sizeof host - 1);
  return host;
}

}  // namespace

TEST(WindowIdentity, DesktopMatchesTheWindowToItsEntryProcessAndIcon) {
  AppSession app({});
  ASSERT_TRUE(app.wait_for_window()) << app.process().err();
  Display* display = app.x().display();
  Window window = app.window();

  XClassHint class_hint{};
  ASSERT_TRUE(XGetClassHint(display, window, &class_hint));
  std::string name = class_hint.res_name;
  std::string window_class = class_hint.res_class;
  XFree(class_hint.res_name);
  XFree(class_hint.res_class);
  EXPECT_EQ(name, "stallviz");
  EXPECT_EQ(window_class, "Stallviz");
  EXPECT_EQ(desktop_entry_value("StartupWMClass"), window_class);
  EXPECT_EQ(desktop_entry_value("Exec"), name);

  XTextProperty machine{};
  ASSERT_TRUE(XGetWMClientMachine(display, window, &machine));
  EXPECT_EQ(std::string(reinterpret_cast<char*>(machine.value), machine.nitems), this_host());
  XFree(machine.value);
  EXPECT_EQ(cardinals(display, window, "_NET_WM_PID"),
            std::vector<unsigned long>{static_cast<unsigned long>(app.process().pid())});

  XSizeHints hints{};
  long supplied = 0;
  ASSERT_TRUE(XGetWMNormalHints(display, window, &hints, &supplied));
  EXPECT_EQ(hints.flags, PMinSize) << "no position: the window manager places the window";
  EXPECT_EQ(hints.min_width, geometry_min_width);
  EXPECT_EQ(hints.min_height, geometry_min_height);

  // Offered after the first frame: wait for it.
  std::vector<unsigned long> icon;
  for (int tries = 0; tries < 100 && icon.empty(); ++tries) {
    icon = cardinals(display, window, "_NET_WM_ICON");
    if (icon.empty()) sleep_seconds(0.05);
  }
  std::vector<std::uint32_t> expected = window_icon_property();
  EXPECT_EQ(icon, std::vector<unsigned long>(expected.begin(), expected.end()));

  app.close_window();
  EXPECT_EQ(app.finish().exit_code, 0);
}
