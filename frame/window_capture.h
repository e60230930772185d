// Capturing the program's own window as a PNG file. Runs with the display locked by the caller.
#pragma once

#include <X11/Xlib.h>

#include <string>

bool capture_window_png(Display* display, Window window, int fallback_width, int fallback_height,
                        const std::string& path, std::string& error_message);

// True when every byte of the buffer is zero.
bool is_all_black(const unsigned char* rgb, std::size_t length);
