// SPDX-License-Identifier: MIT
// STALLVIZ_REPLAY: a log stallviz wrote, opened and checked before the background worker
// starts and before any window opens, and read once the window is up. Unset or empty, nothing
// changes.
#pragma once

#include <cstdio>
#include <string>

#include "pressure/sources/logged_samples.h"
#include "pressure/sources/replay_source.h"

struct LoadedReplay {
  ReplaySource source;
  LoggedSamples samples;
};

// False with the error text when the variable names a file that cannot be opened or read, is
// not a regular file, or is not a stallviz log.
bool open_replay_from_environment(LoadedReplay& replay, std::string& error);

inline bool replay_requested(const LoadedReplay& replay) { return replay.source.fd >= 0; }

// Reads the whole log as it is now; then "stallviz: " and its status line on `out`, and on
// `err` the count of rows passed over and why the log is no longer followed, where there is
// either.
void load_replay(LoadedReplay& replay, std::FILE* out, std::FILE* err);
