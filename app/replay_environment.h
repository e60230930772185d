// SPDX-License-Identifier: MIT
// STALLVIZ_REPLAY: a log stallviz wrote, opened and checked before the background worker
// starts and before any window opens, and shown instead of the live watch. Unset or empty,
// nothing changes.
#pragma once

#include <string>

#include "pressure/sources/log_feed.h"

// False with the error text when the variable names a file that cannot be opened or read, is
// not a regular file, or is not a stallviz log.
bool open_replay_from_environment(LogFeed& replay, std::string& error);

// Whether STALLVIZ_REPLAY names a log, whatever the log turns out to be.
bool replay_setting_given();

inline bool replay_requested(const LogFeed& replay) { return log_feed_open(replay); }

// The log's series become what is plotted, before the widgets are built for them, and the log
// the context's source of samples in place of the live watch.
void show_replay_instead(LogFeed& replay, SampleSource& source);
