// SPDX-License-Identifier: MIT
// The main window: the X connection, the window, the toolkit context, the frame every redraw
// composes, and its widgets (a check button only for each resource that takes part). Created
// once at start-up and reachable process-wide; before build_main_window runs no widget exists,
// and every user skips a missing one.
#pragma once

#include <X11/Xlib.h>

#include "pressure/pressure_context.h"
#include "toolkit/display_context.h"
#include "toolkit/frame_buffer.h"

struct Label;
struct GraphWidget;
struct ListView;
struct Entry;
struct Button;
struct CheckButton;

extern Display* display;
extern Window main_window;
extern Atom wm_delete_atom;
extern DisplayContext main_context;

// The window's background pixel and its current size (kept from ConfigureNotify), which the
// off-screen frame follows.
extern unsigned long window_background;
extern int window_width;
extern int window_height;
extern FrameBuffer main_frame;

extern Label* title_label;
extern Label* status_label;
extern Label* full_label;
extern GraphWidget* graph;
extern ListView* sample_list;
extern Label* top_label;
extern Entry* top_entry;
extern Button* refresh_button;
extern Button* stop_button;
extern Button* example_button;
extern Button* selftest_button;
extern CheckButton* resource_checks[psi_resource_count];  // in resource table order
extern Label* summary_label;

// The pressure actions' view of this window.
extern PressureContext main_pressure;

// Creates the widgets in their fixed order at their fixed rectangles, with texts, theme
// colours and control bindings.
void build_main_window();

// The title line for the source watched now: it names the cgroup when one is watched.
void name_watched_source();

// The theme's colours for a list of the program's windows, where a theme is chosen.
void apply_list_theme(ListView& list);
