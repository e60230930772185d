// The process's pressure source and the descriptors the live watch keeps open on it, in this
// order (their teardown at exit runs the other way).
#include "pressure/pressure_source.h"

#include "pressure/psi_reader.h"

PressureSource pressure_source;
PressureFiles pressure_files;

PressureFiles::~PressureFiles() { close_pressure_files(*this); }
