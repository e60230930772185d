// SPDX-License-Identifier: MIT
// When to ask a failing server again: after one failed tick at once, then after 2, 4 and at
// most 8 ticks, and at once again after a success.
#pragma once

constexpr int max_retry_ticks = 8;

struct RetryBackoff {
  int failures = 0;       // in a row
  int ticks_to_wait = 0;  // before the next request
};

void note_success(RetryBackoff& backoff);
void note_failure(RetryBackoff& backoff);

// Whether this tick asks; a tick that does not counts the wait down.
bool ask_this_tick(RetryBackoff& backoff);
