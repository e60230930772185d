// SPDX-License-Identifier: MIT
// Capturing the program's own window as a PNG file. Runs with the display locked by the caller.
#pragma once

#include <X11/Xlib.h>

#include <cstddef>
#include <string>

// Up to three captures 300 ms apart while the window reads back all black; writes the first
// one with a non-zero byte. The pixels are converted through the window's visual: its channel
// masks, or its colormap's entries. Messages: "XGetImage failed", "screenshot is solid black
// after retries", "cannot convert the window's pixels: ..." (nothing is written then), or the
// PNG writer's.
bool capture_window_png(Display* display, Window window, int fallback_width, int fallback_height,
                        const std::string& path, std::string& error_message);

// True when every byte of the buffer is zero.
bool is_all_black(const unsigned char* rgb, std::size_t length);
