// SPDX-License-Identifier: MIT
// The back-off of a failing server, counted in ticks.
#include "pressure/sources/retry_backoff.h"

void note_success(RetryBackoff& backoff) { backoff = RetryBackoff{}; }

void note_failure(RetryBackoff& backoff) {
  if (backoff.failures < 30) ++backoff.failures;
  int gap = 1;
  for (int k = 1; k < backoff.failures && gap < max_retry_ticks; ++k) gap *= 2;
  backoff.ticks_to_wait = (gap < max_retry_ticks ? gap : max_retry_ticks) - 1;
}

bool ask_this_tick(RetryBackoff& backoff) {
  if (backoff.ticks_to_wait == 0) return true;
  --backoff.ticks_to_wait;
  return false;
}
