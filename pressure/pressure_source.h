// Where the pressure files are read from: the live watch, the selftest and the CSV log's
// sampler all read through the process's one source.
#pragma once

#include <string>

struct PressureSource {
  std::string directory = "/proc/pressure";
};

// The process's source. Changed, if at all, before the background worker starts: the worker
// keeps the copy it was given.
extern PressureSource pressure_source;
