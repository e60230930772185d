// SPDX-License-Identifier: MIT
// A test's own connection to the X server the harness started: finding the program's window,
// reading its pixels back, sending it a close request, and driving it with xdotool.
#pragma once

#include <X11/Xlib.h>

#include <cstdint>
#include <string>
#include <vector>

class XClient {
 public:
  XClient();  // opens $DISPLAY; throws when it cannot
  XClient(const XClient&) = delete;
  XClient& operator=(const XClient&) = delete;
  ~XClient();

  Display* display() const { return display_; }

  // The viewable window whose name is `name`, searched through the whole tree (so it is found
  // under a reparenting window manager too); 0 when it does not appear in time.
  Window wait_for_window(const std::string& name, double timeout_seconds);
  // Waits until no window with that name exists.
  bool wait_until_gone(const std::string& name, double timeout_seconds);

  std::string title(Window window);
  // Position relative to the root window, and inside size.
  struct Geometry {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
  };
  Geometry geometry(Window window);

  // 0x00RRGGBB pixels of a window rectangle, row-major; empty when XGetImage fails.
  std::vector<std::uint32_t> pixels(Window window, int x, int y, int width, int height);
  std::uint32_t pixel(Window window, int x, int y);

  // The flags of the window's WM_HINTS (XUrgencyHint, ...); 0 without the property.
  long wm_hints_flags(Window window);
  // The union of the event masks every client selects on the window.
  long all_event_masks(Window window);

  void send_close_request(Window window);
  void send_client_message(Window window, const char* type, long first_data_item);

 private:
  Display* display_ = nullptr;
};

// Runs xdotool with these arguments; true on status 0.
bool xdotool(const std::vector<std::string>& args);

// Colour helpers for assertions.
inline int red_of(std::uint32_t p) { return static_cast<int>((p >> 16) & 255); }
inline int green_of(std::uint32_t p) { return static_cast<int>((p >> 8) & 255); }
inline int blue_of(std::uint32_t p) { return static_cast<int>(p & 255); }
