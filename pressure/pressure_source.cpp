// The process's pressure source.
#include "pressure/pressure_source.h"

PressureSource pressure_source;
