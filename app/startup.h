// SPDX-License-Identifier: MIT
// Start-up steps after the command line, in the order the entry point calls them.
#pragma once

#include <X11/Xlib.h>

struct DisplayContext;

// The top-level window at its position and size, with the themed or white background.
void create_main_window(int screen);
// Title, event mask, the close protocol, what the desktop knows the window by (class, host,
// process, minimum size), and mapping.
void name_and_map_window();
// Fills the toolkit context and registers "default" and "dark"; "default" becomes active.
void register_main_styles(int screen);
// Registers "default" and "dark" in a window's context (the theme's colours where one is
// chosen); "default" becomes active.
void register_styles(DisplayContext& context);
// What the desktop knows a top-level window of the program by: its class, host, process and
// minimum size.
void set_window_identity(Window window);
// The off-screen frame every redraw pass composes into, at the window's size.
void prepare_main_frame(int screen);

// Everything after the background worker has started, in order: title, protocols and mapping,
// the styles, the frame and the widgets.
void finish_main_window(int screen);

// A window's icon for the desktop, offered once the first frame is up: drawing it is kept off
// the way to that frame.
void offer_window_icon(Window window);
