// SPDX-License-Identifier: MIT
// Sends the window manager's close request to the stallviz window on $DISPLAY (used by soak.sh).
#include <cstdio>

#include "tests/support/x_client.h"


int main() {
  XClient x;
  Window window = x.wait_for_window("stallviz - wickerframe", 10);
  if (!window) {
    std::fputs("soak_close: no stallviz window\n", stderr);
    return 1;
  }
  x.send_close_request(window);
  return 0;
}
